// The routines through a real HTTP proxy: tinyproxy, started on loopback for
// the test with a generated configuration.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "RawHttpServer.h"
#include "TestCertificates.h"
#include "http/InetRequest.h"
#include "http/TransportSettings.h"
#include "http/WinHttpApiRequest.h"
#include "http/WinHttpObjectRequest.h"

// POSIX leaves this declaration to the program; it passes the test's environment on to the proxy
// process.
extern char** environ;

namespace tovanu {
namespace {

using test::MakeReply;
using test::ParseRequest;
using test::RawHttpServer;
using test::TestCertificates;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Tries three fixed paths in order and returns the first that may be executed, or nothing, in
// which case the tests are skipped.
std::optional<std::string> FindTinyproxy() {
    for (const char* path :
         {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy", "/usr/local/bin/tinyproxy"}) {
        if (access(path, X_OK) == 0) return std::string(path);
    }
    return std::nullopt;
}

// Makes one connection and drops it again. True means that something listens on the loopback port,
// not that it is the proxy.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port and address are stored in network byte order.
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// One tinyproxy process for the lifetime of the object.
class Tinyproxy {
public:
    // Writes the configuration, starts the process and waits until the port answers or five
    // seconds are over. It does not report failure itself, so a test has to check Running() before
    // it uses the proxy.
    Tinyproxy(const std::string& binary, bool basicAuth) {
        port_ = test::FreeLoopbackPort();
        // Process id and port in the name keep test runs that go on side by side from sharing a
        // file.
        config_ = ::testing::TempDir() + "tovanu-tinyproxy-" + std::to_string(getpid()) + "-" +
                  std::to_string(port_) + ".conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the proxy reads it. The login "u" and "p" is what the credential tests send.
        std::ofstream(config_) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 10\n"
                               << "MaxClients 20\nAllow 127.0.0.1\nDisableViaHeader Yes\n"
                               << "LogLevel Critical\n"
                               << (basicAuth ? "BasicAuth u p\n" : "");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the proxy's standard output and error to /dev/null, to keep them out of the test
        // log.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // With -d tinyproxy stays in the foreground, so pid_ remains the process to stop. The
        // flags are named strings because argv needs writable char pointers that live through the
        // call.
        std::string foreground = "-d", configFlag = "-c";
        char* argv[] = {const_cast<char*>(binary.c_str()), foreground.data(), configFlag.data(),
                        config_.data(), nullptr};
        const int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // After a failed spawn the value of pid_ is unspecified. With -1 the wait loop, Running()
        // and the destructor leave it alone.
        if (spawned != 0) pid_ = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The port opens some time after the spawn, so it is polled every 20 ms.
        while (pid_ > 0 && !Accepts(port_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Waiting for the exit reaps the child and makes sure that the port is closed when the
    // destructor returns; the test that removes the proxy relies on this. The pid check matters,
    // because kill with -1 would signal many processes.
    ~Tinyproxy() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::remove(config_.c_str());
    }
    bool Running() const { return pid_ > 0 && Accepts(port_); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string config_;
};

class ProxyTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so binary_ is set whenever a body
    // runs.
    void SetUp() override {
        const auto binary = FindTinyproxy();
        if (!binary) GTEST_SKIP() << "tinyproxy is not installed (scripts/deps.sh installs it)";
        binary_ = *binary;
    }
    std::string binary_;
};

TEST_F(ProxyTest, PlainAndTunnelledRequestsGoThroughTheProxy) {
    // An optional, so that the proxy can be stopped in the middle of the test.
    std::optional<Tinyproxy> running;
    Tinyproxy& proxy = running.emplace(binary_, false);
    ASSERT_TRUE(proxy.Running());
    TestCertificates certificates("Tovanu Proxy Test CA");
    // Has to come before the https requests, whose server certificate is issued by this test CA.
    ASSERT_TRUE(TransportSettings::SetCaFile(certificates.CaFile()));
    RawHttpServer plain(MakeReply("200 OK", {}, "plain"));
    // The server context makes this server speak TLS, so its Url starts with https.
    RawHttpServer secure(MakeReply("200 OK", {}, "secure"), certificates.ServerContext());

    EXPECT_EQ(InetRequest(plain.Url("/i"), {.proxy = proxy.Address()}), "plain");
    // A client sends the full URL to a proxy for plain http. The server sees just the path,
    // because the proxy rewrites the line.
    EXPECT_EQ(ParseRequest(plain.LastRequest()).requestLine, "GET /i HTTP/1.1");
    // For https the proxy is asked for a tunnel and passes the encrypted bytes on.
    EXPECT_EQ(InetRequest(secure.Url("/i"), {.proxy = proxy.Address()}), "secure");

    std::string status;
    EXPECT_EQ(WinHttpApiRequest(plain.Url(), {.proxy = proxy.Address(), .statusText = &status}),
              "plain");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(WinHttpApiRequest(secure.Url(), {.proxy = proxy.Address()}), "secure");

    EXPECT_EQ(WinHttpObjectRequest(plain.Url(), {.proxy = proxy.Address()}), "plain");
    EXPECT_EQ(WinHttpObjectRequest(secure.Url(), {.proxy = proxy.Address()}), "secure");
    TransportSettings::SetCaFile("");

    // With the proxy gone the requests fail: they did go through it.
    const std::string address = proxy.Address();
    running.reset();
    std::string failed;
    // The server is still up, so a routine that went around the proxy would get "plain" here.
    EXPECT_EQ(WinHttpApiRequest(plain.Url(), {.proxy = address, .statusText = &failed}), "");
    EXPECT_EQ(failed, WinHttpApiStatus::SendFailed());
}

// Runs the same login over a plain and a tunnelled connection, since the proxy is asked in a
// different way for each.
TEST_F(ProxyTest, ProxyCredentials) {
    Tinyproxy proxy(binary_, true);
    ASSERT_TRUE(proxy.Running());
    TestCertificates certificates("Tovanu Proxy Test CA");
    ASSERT_TRUE(TransportSettings::SetCaFile(certificates.CaFile()));
    RawHttpServer plain(MakeReply("200 OK", {}, "plain"));
    RawHttpServer secure(MakeReply("200 OK", {}, "secure"), certificates.ServerContext());

    // No credentials: the proxy's refusal is the reply.
    std::string status;
    WinHttpApiRequest(plain.Url(), {.proxy = proxy.Address(), .statusText = &status});
    EXPECT_EQ(status, "407 Proxy Authentication Required");
    std::string headers;
    InetRequest(plain.Url(), {.replyHeaders = &headers, .proxy = proxy.Address()});
    EXPECT_THAT(headers, HasSubstr(" 407 "));

    for (const std::string& url : {plain.Url(), secure.Url()}) {
        SCOPED_TRACE(url);
        // The scheme tells which of the two servers should have answered.
        const std::string expected = url.starts_with("https") ? "secure" : "plain";
        EXPECT_EQ(WinHttpApiRequest(url, {.proxy = proxy.Address(),
                                          .proxyUser = "u",
                                          .proxyPassword = "p",
                                          .statusText = &status}),
                  expected);
        EXPECT_EQ(status, "200 OK");
        // Reset for each URL, so a 200 from the round before cannot satisfy the check.
        int code = 0;
        EXPECT_EQ(WinHttpObjectRequest(url, {.statusCode = &code,
                                             .proxy = proxy.Address(),
                                             .proxyUser = "u",
                                             .proxyPassword = "p"}),
                  expected);
        EXPECT_EQ(code, 200);
        // Wrong password: refused.
        WinHttpObjectRequest(url, {.statusCode = &code,
                                   .proxy = proxy.Address(),
                                   .proxyUser = "u",
                                   .proxyPassword = "wrong"});
        // The right password gave 200 just before, so the code must have been overwritten by the
        // refused call.
        EXPECT_NE(code, 200);
    }
    // The tunnelled request does not carry the proxy's credentials to the server.
    EXPECT_THAT(secure.LastRequest(), Not(HasSubstr("Proxy-Authorization")));
    TransportSettings::SetCaFile("");
}

// The first request goes to the proxy as plain http with the login in its headers, and the
// redirect then leads to https. The login must be used again for the tunnel but must not travel
// inside it.
TEST_F(ProxyTest, ProxyCredentialsStayWithTheProxyAfterARedirect) {
    Tinyproxy proxy(binary_, true);
    ASSERT_TRUE(proxy.Running());
    TestCertificates certificates("Tovanu Proxy Test CA");
    ASSERT_TRUE(TransportSettings::SetCaFile(certificates.CaFile()));
    // Built before the plain server, whose Location line needs this one's address.
    RawHttpServer secure(MakeReply("200 OK", {}, "secure"), certificates.ServerContext());
    RawHttpServer plain(MakeReply("302 Found", {"Location: " + secure.Url("/to")}, ""));

    int code = 0;
    EXPECT_EQ(WinHttpObjectRequest(plain.Url("/from"), {.statusCode = &code,
                                                        .proxy = proxy.Address(),
                                                        .proxyUser = "u",
                                                        .proxyPassword = "p"}),
              "secure");
    EXPECT_EQ(code, 200);
    // A fatal check that the redirect arrived, and did so once; without a request the check below
    // would have nothing to look at.
    ASSERT_EQ(secure.Requests().size(), 1u);
    EXPECT_THAT(secure.LastRequest(), Not(HasSubstr("Proxy-Authorization")));
    TransportSettings::SetCaFile("");
}

}  // namespace
}  // namespace tovanu
