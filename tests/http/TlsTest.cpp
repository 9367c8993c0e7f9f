/*
 * Checks that the three request routines talk to a TLS server only when its certificate leads to a
 * configured authority, names the host and is in date, and that changes of the CA file take
 * effect. Each test starts with the fixture's authority set; some write another PEM file to the
 * temporary directory and set that instead. The servers run on loopback inside the test process,
 * so a test can also look at what reached them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fstream>

#include "RawHttpServer.h"
#include "TestCertificates.h"
#include "http/InetRequest.h"
#include "http/TransportSettings.h"
#include "http/WinHttpApiRequest.h"
#include "http/WinHttpObjectRequest.h"

namespace tovanu {
namespace {

using test::MakeReply;
using test::OwnHeaderLines;
using test::ParseRequest;
using test::RawHttpServer;
using test::TestCertificates;

// The CA of the run is trusted through the process-wide setting; the
// fixture puts the default back afterwards.
class TlsTest : public ::testing::Test {
protected:
    // The assertion keeps a test body from running without its authority. trusted_ is built before
    // SetUp and destroyed after TearDown, so the file exists for as long as it is set.
    void SetUp() override { ASSERT_TRUE(TransportSettings::SetCaFile(trusted_.CaFile())); }
    void TearDown() override { TransportSettings::SetCaFile(""); }

    TestCertificates trusted_{"Tovanu Test CA"};
};

TEST_F(TlsTest, EveryRoutineTalksToATrustedServer) {
    RawHttpServer server(MakeReply("200 OK", {"Set-Cookie: s=1"}, "secret"),
                         trusted_.ServerContext());
    const std::string url = server.Url("/a/b?c=1");
    ASSERT_TRUE(url.starts_with("https://127.0.0.1:"));

    std::string cookies;
    EXPECT_EQ(InetRequest(url, {.replyCookies = &cookies}), "secret");
    EXPECT_EQ(cookies, "s=1");
    // Path and query arrive unchanged, in one piece.
    EXPECT_EQ(ParseRequest(server.LastRequest()).requestLine, "GET /a/b?c=1 HTTP/1.1");

    std::string status;
    EXPECT_EQ(WinHttpApiRequest(url, {.statusText = &status}), "secret");
    EXPECT_EQ(status, "200 OK");

    int code = 0;
    EXPECT_EQ(WinHttpObjectRequest(url, {.statusCode = &code}), "secret");
    EXPECT_EQ(code, 200);

    // The certificate names localhost as well.
    const std::string byName = "https://LOCALHOST:" + std::to_string(server.Port()) + "/n";
    // The name is written in capitals here, while the Host line arrives in lower case, as the
    // first header line and with the port.
    EXPECT_EQ(InetRequest(byName), "secret");
    EXPECT_EQ(ParseRequest(server.LastRequest()).headers.front(),
              "Host: localhost:" + std::to_string(server.Port()));
}

TEST_F(TlsTest, UntrustedCertificateIsRefused) {
    TestCertificates stranger("Somebody Else's CA");
    // The authorities of this and the next two sets go into the bundle below; that of `stranger`
    // stays out. An untrusted authority is thus the defect of the first context only.
    TestCertificates wrongName("Tovanu Test CA 2", "DNS:elsewhere.test");
    TestCertificates expired("Tovanu Test CA 2", "DNS:localhost,IP:127.0.0.1",
                             TestCertificates::Kind::kExpired);
    TestCertificates selfSigned("Tovanu Test CA 2", "DNS:localhost,IP:127.0.0.1",
                                TestCertificates::Kind::kSelfSigned);
    const std::string bundle = ::testing::TempDir() + "tovanu-two-cas.pem";
    {
        // The inner scope closes the stream, so that all certificates are on disk before SetCaFile
        // reads the file.
        std::ofstream both(bundle);
        for (const auto* set : {&wrongName, &expired, &selfSigned})
            both << std::ifstream(set->CaFile()).rdbuf();
    }
    ASSERT_TRUE(TransportSettings::SetCaFile(bundle));
    // Signed by an unknown CA; by a trusted CA for another name; by a trusted
    // CA but expired; signed by itself.
    for (auto* context : {stranger.ServerContext(), wrongName.ServerContext(),
                          expired.ServerContext(), selfSigned.ServerContext()}) {
        RawHttpServer server(MakeReply("200 OK", {}, "secret"), context);
        // A value that is not empty shows that the failed call clears the text rather than leaving
        // it alone.
        std::string headers = "kept";
        EXPECT_EQ(InetRequest(server.Url(), {.replyHeaders = &headers}), "");
        EXPECT_EQ(headers, "");

        std::string status;
        EXPECT_EQ(WinHttpApiRequest(server.Url(), {.statusText = &status}), "");
        EXPECT_EQ(status, WinHttpApiStatus::SendFailed());

        // Starts at -1, so the 0 expected below has to come from the call.
        int code = -1;
        EXPECT_EQ(WinHttpObjectRequest(server.Url(), {.statusCode = &code}), "");
        EXPECT_EQ(code, 0);
        // The server records a request only after a finished handshake, so an empty list means
        // that nothing of the request was delivered.
        EXPECT_TRUE(server.Requests().empty());
    }
    // Without the setting only the system's authorities count.
    TransportSettings::SetCaFile("");
    RawHttpServer server(MakeReply("200 OK", {}, "secret"), trusted_.ServerContext());
    EXPECT_EQ(InetRequest(server.Url()), "");
}

// The CA among the system's authorities, as the real program meets the real
// marketplace: one request after another, each on a new connection.
TEST_F(TlsTest, EveryRequestTrustsACaInASystemSizedBundle) {
    const std::string bundle = ::testing::TempDir() + "tovanu-system-and-test.pem";
    {
        std::ofstream out(bundle);
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        // cainfo is the default bundle path built into libcurl and may be null. The bundle then
        // holds the test authority alone and the loop still runs.
        if (info && info->cainfo) out << std::ifstream(info->cainfo).rdbuf();
        out << std::ifstream(trusted_.CaFile()).rdbuf();
    }
    ASSERT_TRUE(TransportSettings::SetCaFile(bundle));
    RawHttpServer server(MakeReply("200 OK", {}, "secret"), trusted_.ServerContext());
    // The reply closes its connection by default, so each call has to connect and verify the
    // certificate anew.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        std::string status;
        EXPECT_EQ(WinHttpApiRequest(server.Url(), {.statusText = &status}), "secret");
        EXPECT_EQ(status, "200 OK");
        EXPECT_EQ(InetRequest(server.Url()), "secret");
    }
    std::remove(bundle.c_str());
}

// The trusted certificates are loaded once, but again at every setting, also
// of a path that now holds another CA (a simulator started anew).
TEST_F(TlsTest, SettingTheSamePathAgainLoadsItsNewContent) {
    const std::string path = ::testing::TempDir() + "tovanu-rewritten-ca.pem";
    TestCertificates second("Tovanu Test CA 3");
    // The first round loads the fixture's authority from `path`, the second overwrites the same
    // file with another one. Its server shows a certificate of the new authority, so a store kept
    // by path alone would fail in round two.
    for (const TestCertificates* set : {&trusted_, &second}) {
        // Both streams are temporaries that close at the end of the statement, so the file is
        // complete before it is set.
        std::ofstream(path) << std::ifstream(set->CaFile()).rdbuf();
        ASSERT_TRUE(TransportSettings::SetCaFile(path));
        RawHttpServer server(MakeReply("200 OK", {}, "secret"), set->ServerContext());
        EXPECT_EQ(WinHttpApiRequest(server.Url()), "secret");
    }
    std::remove(path.c_str());
}

TEST_F(TlsTest, CaFileThatDoesNotLoadIsNotTaken) {
    const std::string bogus = ::testing::TempDir() + "tovanu-not-a-ca.pem";
    std::ofstream(bogus) << "not a certificate\n";
    EXPECT_FALSE(TransportSettings::SetCaFile(bogus));
    EXPECT_FALSE(TransportSettings::SetCaFile(bogus + ".missing"));
    // Neither the unreadable content nor the missing file replaced the setting made in SetUp.
    EXPECT_EQ(TransportSettings::CaFile(), trusted_.CaFile());
    std::remove(bogus.c_str());
}

TEST_F(TlsTest, RedirectsBetweenHttpAndHttps) {
    // Declared before `plain`, whose handler refers to it. Destruction runs in reverse, so the
    // handler's server stops while `secure` still exists.
    RawHttpServer secure(MakeReply("200 OK", {}, "over tls"), trusted_.ServerContext());
    RawHttpServer plain([&secure](const std::string& request) {
        // The space after the path makes this match "/up" alone; "/down", which is used below,
        // gets the second reply.
        if (request.starts_with("GET /up ")) {
            return MakeReply("302 Found", {"Location: " + secure.Url("/landing")}, "");
        }
        return MakeReply("200 OK", {}, "plain again");
    });
    EXPECT_EQ(InetRequest(plain.Url("/up")), "over tls");
    EXPECT_EQ(ParseRequest(secure.LastRequest()).requestLine, "GET /landing HTTP/1.1");
    EXPECT_EQ(WinHttpApiRequest(plain.Url("/up")), "over tls");
    EXPECT_EQ(WinHttpObjectRequest(plain.Url("/up")), "over tls");

    // Needs the port of `plain` for its Location line, so it can be created only now. It covers
    // the step from https down to http.
    RawHttpServer secureDown(
        MakeReply("301 Moved Permanently", {"Location: " + plain.Url("/down")}, ""),
        trusted_.ServerContext());
    EXPECT_EQ(InetRequest(secureDown.Url("/")), "plain again");
}

}  // namespace
}  // namespace tovanu
