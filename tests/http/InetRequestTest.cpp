#include "http/InetRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "RawHttpServer.h"
#include "data/Events.h"
#include "http/CurlCookieShare.h"
#include "http/TransportSettings.h"

namespace tovanu {
namespace {

using test::MakeReply;
using test::OwnHeaderLines;
using test::ParseRequest;
using test::RawHttpServer;
using test::RawReply;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

// The whole line with its name, so it compares directly with an element of OwnHeaderLines. It is
// expected first in the list unless the caller brings an agent of its own.
constexpr const char* kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Every test starts with an empty process cookie store and short stack
// timeouts, so a fault test ends in seconds.
class InetRequestTest : public ::testing::Test {
protected:
    // The defaults have to be saved before they are replaced, or TearDown would put the short ones
    // back. The store outlives a test, so without Clear a cookie such as sid=s1 could add a Cookie
    // line to the exact header lists of later tests.
    void SetUp() override {
        CurlCookieShare::ProcessStore().Clear();
        saved_ = TransportSettings::InetDefaults();
        // Two of the timeouts are given; the third one, which the overall limit test sets, stays
        // at its default. The ten second bound of the fault test counts on these small values.
        TransportSettings::SetInetDefaults(
            {std::chrono::milliseconds(2000), std::chrono::seconds(1)});
    }
    // GoogleTest runs this after a fatal assertion in the test body too, so the short timeouts do
    // not leak into other tests of the process.
    void TearDown() override { TransportSettings::SetInetDefaults(saved_); }

private:
    // The process defaults as they stood before the test, filled by SetUp and read by TearDown.
    TransportSettings::Timeouts saved_;
};

// Method 1 is POST and brings a Content-Type line, so five lines are expected: the four defaults
// and that one. ElementsAre checks count and order, so one additional or moved line fails the
// test.
TEST_F(InetRequestTest, MemberSiteCallSendsTheFourDefaultLinesAndTheBody) {
    RawHttpServer server(MakeReply("200 OK", {"Content-Type: application/json"}, "{\"status\":1}"));
    const std::string url = server.Url("/Api/userinfo");
    const std::string body = InetRequest(url, {.method = 1, .bodyText = "username=a&token=b"});

    EXPECT_EQ(body, "{\"status\":1}");
    const auto request = ParseRequest(server.LastRequest());
    EXPECT_EQ(request.requestLine, "POST /Api/userinfo HTTP/1.1");
    // OwnHeaderLines leaves out lines such as Host, which UrlSplitting reads through ParseRequest
    // instead. The Referer is the requested URL itself.
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()),
                ElementsAre(kAgent, "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                            "Content-Type: application/x-www-form-urlencoded"));
    EXPECT_EQ(request.body, "username=a&token=b");
}

TEST_F(InetRequestTest, HeaderLinesMethodsAndBodies) {
    // The length is needed because the bytes are b, NUL, y: built from the bare literal the string
    // would stop after "b", and the row would not show that a NUL gets through.
    const std::string kBinary("b\0y", 3);
    struct Case {
        const char* name;
        // The method is an index: the rows use 1 for POST, 3 for PUT, 5 for DELETE and 6 for
        // TRACE, while the default, 9 and -1 give GET. A body given with GET is not sent. When
        // both bodies are set, bodyBytes goes out, so PUT sends the three bytes and not "t";
        // bodyText is the fallback for empty bodyBytes.
        InetRequestOptions options;
        std::string requestLine;
        Lines lines;  // "<url>" stands for the request URL
        std::string body;
    } cases[] = {
        {"plain GET",
         {},
         "GET /p HTTP/1.1",
         {kAgent, "Accept: */*", "Referer: <url>", "Accept-Language: zh-cn"},
         ""},
        {"index 9 is GET, body not sent",
         {.method = 9, .bodyText = "x=1"},
         "GET /p HTTP/1.1",
         {kAgent, "Accept: */*", "Referer: <url>", "Accept-Language: zh-cn"},
         ""},
        {"index -1 is GET",
         {.method = -1},
         "GET /p HTTP/1.1",
         {kAgent, "Accept: */*", "Referer: <url>", "Accept-Language: zh-cn"},
         ""},
        {"PUT sends bodyBytes but no Content-Type",
         {.method = 3, .bodyText = "t", .bodyBytes = kBinary},
         "PUT /p HTTP/1.1",
         {kAgent, "Accept: */*", "Referer: <url>", "Accept-Language: zh-cn"},
         kBinary},
        {"bodyText when bodyBytes is empty",
         {.method = 6, .bodyText = "t"},
         "TRACE /p HTTP/1.1",
         {kAgent, "Accept: */*", "Referer: <url>", "Accept-Language: zh-cn"},
         "t"},
        {"DELETE with an empty body",
         {.method = 5},
         "DELETE /p HTTP/1.1",
         {kAgent, "Accept: */*", "Referer: <url>", "Accept-Language: zh-cn"},
         ""},
        {"normalised name satisfies the probe",
         {.extraHeaders = "accept: text/html\r\nx-requested-with: XMLHttpRequest\r\n"},
         "GET /p HTTP/1.1",
         {kAgent, "Accept: text/html", "X-Requested-With: XMLHttpRequest", "Referer: <url>",
          "Accept-Language: zh-cn"},
         ""},
        {"caller's agent goes in its place",
         {.method = 1, .extraHeaders = "User-Agent: Tester/2.0\r\nContent-Type: text/plain"},
         "POST /p HTTP/1.1",
         {"User-Agent: Tester/2.0", "Content-Type: text/plain", "Accept: */*", "Referer: <url>",
          "Accept-Language: zh-cn"},
         ""},
        {"no completion, no normalisation",
         {.extraHeaders = "x-raw: 1\r\nno colon here",
          .completeHeaders = false,
          .normalizeHeaderNames = false},
         "GET /p HTTP/1.1",
         {kAgent, "x-raw: 1"},
         ""},
        {"nothing at all but the agent",
         {.completeHeaders = false},
         "GET /p HTTP/1.1",
         {kAgent},
         ""},
    };
    RawHttpServer server(MakeReply("200 OK", {}, "ok"));
    const std::string url = server.Url("/p");
    // The elements are taken by non-const reference because the expected lines are rewritten in
    // place below.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InetRequest(url, c.options), "ok");
        // One copy serves the three checks, so they look at the same request.
        const std::string raw = server.LastRequest();
        EXPECT_EQ(ParseRequest(raw).requestLine, c.requestLine);
        // The rows are built before the server has a port, so the real URL replaces the marker
        // only here.
        for (auto& line : c.lines) {
            if (line == "Referer: <url>") line = "Referer: " + url;
        }
        // Vector equality covers count and order, so a default line that should be missing is
        // noticed as well.
        EXPECT_EQ(OwnHeaderLines(raw), c.lines);
        EXPECT_EQ(ParseRequest(raw).body, c.body);
    }
}

// The rows show what splitting keeps and what it changes. The scheme matches in any case and may
// be left out, a missing path becomes "/", and the case of path and query is kept, including a "/"
// inside the query. The host goes out in lower case: "LocalHost" arrives as "localhost". The port
// is part of the Host line.
TEST_F(InetRequestTest, UrlSplitting) {
    RawHttpServer server(MakeReply("200 OK", {}, "ok"));
    const std::string port = std::to_string(server.Port());
    struct Case {
        std::string url, requestLine, host;
    } cases[] = {
        {"HTTP://127.0.0.1:" + port + "/A/b?C=1&d=/x", "GET /A/b?C=1&d=/x HTTP/1.1",
         "Host: 127.0.0.1:" + port},
        {"http://127.0.0.1:" + port, "GET / HTTP/1.1", "Host: 127.0.0.1:" + port},
        {"127.0.0.1:" + port + "/x", "GET /x HTTP/1.1", "Host: 127.0.0.1:" + port},
        {"http://LocalHost:" + port + "/Mixed/Case", "GET /Mixed/Case HTTP/1.1",
         "Host: localhost:" + port},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(InetRequest(c.url), "ok");
        const auto request = ParseRequest(server.LastRequest());
        EXPECT_EQ(request.requestLine, c.requestLine);
        // A fatal check, because front() on an empty vector is undefined.
        ASSERT_FALSE(request.headers.empty());
        // Host is expected as the first header line, ahead of the agent.
        EXPECT_EQ(request.headers.front(), c.host);
    }
}

// A text that already starts with "Cookie: " goes out as it is, so the name is not doubled.
TEST_F(InetRequestTest, CookieLinesOfRequestCookies) {
    RawHttpServer server(MakeReply("200 OK", {}, "ok"));
    struct Case {
        std::string cookies, expectedLastLine;
    } cases[] = {
        {"a=1; b=2", "Cookie: a=1; b=2"},
        {"Cookie: a=1", "Cookie: a=1"},
        {"", "Accept-Language: zh-cn"},  // supplied but empty: no Cookie line
    };
    // A copy per row, since InetRequest gets a pointer to the text and may write the merged
    // cookies into it.
    for (auto c : cases) {
        SCOPED_TRACE(c.cookies);
        InetRequest(server.Url(), {.requestCookies = &c.cookies});
        // The Cookie line comes after the completed defaults, so it is the last one. With an empty
        // text the last line is the final default, which shows that no bare "Cookie:" was sent.
        EXPECT_EQ(OwnHeaderLines(server.LastRequest()).back(), c.expectedLastLine);
    }
}

TEST_F(InetRequestTest, ReplyHeadersAndCookies) {
    RawHttpServer server(MakeReply("200 OK", {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2"}, "ok"));
    // Both start with "old" to show that the call replaces the texts and does not append to them.
    std::string replyCookies = "old", replyHeaders = "old";
    EXPECT_EQ(
        InetRequest(server.Url(), {.replyCookies = &replyCookies, .replyHeaders = &replyHeaders}),
        "ok");
    // Attributes are cut off: "a=1; path=/" and "b=2" are joined as "a=1; b=2".
    EXPECT_EQ(replyCookies, "a=1; b=2");
    // The block comes back as received, from the status line to the closing blank line.
    // Content-Length and Connection are added by MakeReply; 2 is the length of "ok".
    EXPECT_EQ(replyHeaders,
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"
              "Content-Length: 2\r\nConnection: close\r\n\r\n");

    // Supplied but empty: both texts end with the reply's cookies.
    std::string requestCookies;
    InetRequest(server.Url(), {.requestCookies = &requestCookies, .replyCookies = &replyCookies});
    EXPECT_EQ(requestCookies, "a=1; b=2");
    EXPECT_EQ(replyCookies, "a=1; b=2");

    // One text for both, as a caller may pass it: merged over itself.
    std::string shared = "a=0; c=3";
    // Both pointers name the same string, so c=3 is gone afterwards. With two separate texts, as
    // in the next call, it is kept.
    InetRequest(server.Url(), {.requestCookies = &shared, .replyCookies = &shared});
    EXPECT_EQ(shared, "a=1; b=2");

    // Kept cookies that the reply does not set stay after the reply's.
    requestCookies = "a=0; c=3";
    InetRequest(server.Url(), {.requestCookies = &requestCookies, .replyCookies = &replyCookies});
    // The reply's value wins for a name found in both, so a=0 gives way to a=1. Then c=3 follows,
    // and both texts receive the same result.
    EXPECT_EQ(requestCookies, "a=1; b=2; c=3");
    EXPECT_EQ(replyCookies, "a=1; b=2; c=3");

    // Without the merge the request cookies stay as they were.
    requestCookies = "a=0";
    InetRequest(
        server.Url(),
        {.requestCookies = &requestCookies, .replyCookies = &replyCookies, .mergeCookies = false});
    EXPECT_EQ(requestCookies, "a=0");
    // Here the text holds just what the reply set, with nothing taken over from the request.
    EXPECT_EQ(replyCookies, "a=1; b=2");
}

// A cookie line takes 115 or 116 bytes with its line break, so 80 of them make over 9000 bytes.
// That is past the 8000 checked below, which guards against a header buffer of fixed size.
TEST_F(InetRequestTest, LargeReplyHeaderBlockComesBackWhole) {
    std::vector<std::string> headers;
    for (int i = 0; i < 80; ++i) {
        headers.push_back("Set-Cookie: c" + std::to_string(i) + "=" + std::string(90, 'v') +
                          "; path=/");
    }
    RawHttpServer server(MakeReply("200 OK", headers, "ok"));
    std::string replyCookies, replyHeaders;
    EXPECT_EQ(
        InetRequest(server.Url(), {.replyCookies = &replyCookies, .replyHeaders = &replyHeaders}),
        "ok");
    EXPECT_GT(replyHeaders.size(), 8000u);
    EXPECT_THAT(replyCookies, StartsWith("c0=" + std::string(90, 'v') + "; c1="));
    // The last cookie is the one a shortened block would lose first.
    EXPECT_THAT(replyCookies, HasSubstr("; c79=" + std::string(90, 'v')));
}

TEST_F(InetRequestTest, ProcessCookieStoreOnlyWithoutRequestCookies) {
    // The space after the path in each prefix makes the whole path match, so "/login" does not
    // also catch a longer path. Other requests get a page without cookies.
    RawHttpServer server([](const std::string& request) {
        if (request.starts_with("GET /login ")) {
            return MakeReply("200 OK", {"Set-Cookie: sid=s1; path=/"}, "in");
        }
        if (request.starts_with("GET /own ")) {
            return MakeReply("200 OK", {"Set-Cookie: other=o1; path=/"}, "own");
        }
        return MakeReply("200 OK", {}, "page");
    });
    // This call gives no requestCookies, so sid=s1 goes into the process store, and the next call
    // sends it.
    InetRequest(server.Url("/login"));
    InetRequest(server.Url("/page"));
    // The stored cookies go in a line of the stack's own, after the agent.
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()),
                ElementsAre(kAgent, "Cookie: sid=s1", "Accept: */*",
                            "Referer: " + server.Url("/page"), "Accept-Language: zh-cn"));

    // The caller's own cookies: the store neither sends nor keeps any.
    std::string mine = "m=1";
    InetRequest(server.Url("/own"), {.requestCookies = &mine});
    EXPECT_EQ(OwnHeaderLines(server.LastRequest()).back(), "Cookie: m=1");
    // The reply's cookie lands in the caller's text, ahead of the kept one. The last call then
    // shows that it did not reach the store.
    EXPECT_EQ(mine, "other=o1; m=1");
    InetRequest(server.Url("/page"));
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Contains("Cookie: sid=s1"));
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Not(Contains(HasSubstr("other"))));
}

// Calls share the connections earlier ones left open, whether the process
// store or the caller keeps the cookies; when a kept one ends before any
// reply, a GET goes again on a new connection but never a request that the
// site may already have acted on (a gift order, a charge).
TEST_F(InetRequestTest, CallsReuseConnectionsAndABodyLeavesOnce) {
    struct Case {
        const char* name;
        int method;
        std::string body, result;
        int sends;
    } cases[] = {
        {"a GET is sent again", 0, "", "fresh", 2},
        {"a POST is not", 1, "a=1", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> dropped{false};
        RawHttpServer server([&dropped](const std::string& request) {
            // The first /drop ends its connection without a word.
            if (request.find(" /drop ") != std::string::npos && !dropped.exchange(true)) {
                return RawReply{RawReply::Mode::kSend, "", true, {}};
            }
            RawReply reply =
                MakeReply("200 OK", {}, request.starts_with("GET /warm ") ? "warm" : "fresh");
            reply.close = false;
            return reply;
        });
        EXPECT_EQ(InetRequest(server.Url("/warm")), "warm");
        std::string mine = "m=1";
        EXPECT_EQ(InetRequest(server.Url("/warm"), {.requestCookies = &mine}), "warm");
        EXPECT_EQ(server.ConnectionCount(), 1);

        EXPECT_EQ(InetRequest(server.Url("/drop"), {.method = c.method, .bodyText = c.body}),
                  c.result);
        const Lines requests = server.Requests();
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [](const std::string& r) { return r.find(" /drop ") != r.npos; }),
                  c.sends);
    }
}

TEST_F(InetRequestTest, Redirects) {
    // A POST to /start gets the redirect and any other request gets "final". The body alone
    // therefore does not prove the right follow-up, and the request line is checked too.
    RawHttpServer server([](const std::string& request) {
        if (request.starts_with("POST /start ")) {
            return MakeReply("302 Found", {"Location: /next", "Set-Cookie: r=1; path=/"}, "moved");
        }
        return MakeReply("200 OK", {}, "final");
    });
    std::string replyHeaders;
    EXPECT_EQ(InetRequest(server.Url("/start"),
                          {.method = 1, .bodyText = "x=1", .replyHeaders = &replyHeaders}),
              "final");
    // The header text belongs to the last reply, not to the 302 before it.
    EXPECT_THAT(replyHeaders, StartsWith("HTTP/1.1 200 OK\r\n"));
    // One POST and one GET. A fatal check, because the lines below read the second request.
    ASSERT_EQ(server.Requests().size(), 2u);
    // The 302 turns the POST into a GET and the cookie it set goes along.
    EXPECT_EQ(ParseRequest(server.LastRequest()).requestLine, "GET /next HTTP/1.1");
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Contains("Cookie: r=1"));

    // With noRedirect the 302 itself is the result, with its own body and headers. The count grows
    // from 2 to 3, so nothing was sent to /next.
    EXPECT_EQ(InetRequest(server.Url("/start"),
                          {.method = 1, .replyHeaders = &replyHeaders, .noRedirect = true}),
              "moved");
    EXPECT_THAT(replyHeaders, StartsWith("HTTP/1.1 302 Found\r\nLocation: /next\r\n"));
    EXPECT_EQ(server.Requests().size(), 3u);

    // With the caller's cookies the redirect carries those, not the stored ones.
    std::string cookies = "a=1";
    // By now the store holds r=1 from the first call, so the Cookie line of the follow-up tells
    // the two sources apart.
    EXPECT_EQ(InetRequest(server.Url("/start"), {.method = 1, .requestCookies = &cookies}),
              "final");
    EXPECT_EQ(OwnHeaderLines(server.LastRequest()).back(), "Cookie: a=1");
}

// A short body is still returned: of 100 announced bytes "part" arrives, and those four come back
// with the headers. If no complete, readable header block arrives, body and header text are both
// empty.
TEST_F(InetRequestTest, FaultsEndWithWhatArrived) {
    struct Case {
        const char* name;
        RawReply reply;
        std::string body;
        // Whether replyHeaders should hold any text after the call.
        bool headers;
    } cases[] = {
        {"never answers", RawReply::NeverAnswer(), "", false},
        {"closes mid-body",
         {RawReply::Mode::kSend, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", true, {}},
         "part",
         true},
        {"malformed status line",
         {RawReply::Mode::kSend, "HTPP/1.1 2OO\r\n\r\nbody", true, {}},
         "",
         false},
        {"endless header block", RawReply::EndlessHeaders(), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per row, since the reply is fixed when the server is built.
        RawHttpServer server(c.reply);
        std::string replyHeaders = "old", replyCookies = "old";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(InetRequest(server.Url(),
                              {.replyCookies = &replyCookies, .replyHeaders = &replyHeaders}),
                  c.body);
        // A generous bound over the fixture's timeouts: it catches a call that hangs, not a slow
        // one.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(replyHeaders.empty(), !c.headers);
        // None of these replies sets a cookie, so the "old" text has to be cleared in each row.
        EXPECT_EQ(replyCookies, "");
    }
}

TEST_F(InetRequestTest, UnreachableOrInvalidGivesEmptyBytes) {
    std::string cookies = "a=1";
    std::string replyCookies = "untouched", replyHeaders = "untouched";
    // Nothing listens there: the exchange fails but the merge still runs.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/";
    EXPECT_EQ(InetRequest(refused, {.requestCookies = &cookies,
                                    .replyCookies = &replyCookies,
                                    .replyHeaders = &replyHeaders}),
              "");
    EXPECT_EQ(replyHeaders, "");
    // No reply adds anything, so the merge yields the caller's own a=1.
    EXPECT_EQ(replyCookies, "a=1");

    // An empty label: no resolver can find it, and no query leaves the machine.
    replyHeaders = "untouched";
    EXPECT_EQ(InetRequest("http://a..b/x", {.replyHeaders = &replyHeaders}), "");
    EXPECT_EQ(replyHeaders, "");

    // Text before an "@" in the host is not sent as a user name: no request at all.
    RawHttpServer server(MakeReply("200 OK", {}, "ok"));
    EXPECT_EQ(InetRequest("http://someone@127.0.0.1:" + std::to_string(server.Port()) + "/"), "");
    // The empty body alone would not tell a refused URL from a failed exchange; the server's list
    // shows that nothing was sent.
    EXPECT_TRUE(server.Requests().empty());

    // A URL that cannot be split stops before the exchange: nothing is touched.
    for (const char* url : {"http://", "http://127.0.0.1:99999/", "http://:80/x"}) {
        // Port 99999 is above the highest port, 65535; the other two have no host.
        SCOPED_TRACE(url);
        replyCookies = replyHeaders = "untouched";
        EXPECT_EQ(InetRequest(url, {.replyCookies = &replyCookies, .replyHeaders = &replyHeaders}),
                  "");
        // This separates a URL that is turned down early from the failed exchanges above, which
        // clear the header text.
        EXPECT_EQ(replyCookies, "untouched");
        EXPECT_EQ(replyHeaders, "untouched");
    }
}

TEST_F(InetRequestTest, WaitingHookRunsWhileTheReplyIsLate) {
    RawReply late = MakeReply("200 OK", {}, "late");
    // Long enough for several waits, yet well below the fixture's two second timeout.
    late.delay = std::chrono::milliseconds(400);
    RawHttpServer server(late);
    int waits = 0;
    // The setter hands back the hook that was in place, so it can be restored.
    const PumpHook previous = SetWaitingPumpHook([&waits] { ++waits; });
    EXPECT_EQ(InetRequest(server.Url()), "late");
    // The hook refers to the local counter, so it must be gone before this function returns. The
    // check before it is not fatal, so this line is reached even if that check fails.
    SetWaitingPumpHook(previous);
    // Four runs within 400 ms mean a wait of about 100 ms at most between them.
    EXPECT_GE(waits, 4);
}

}  // namespace
}  // namespace tovanu
