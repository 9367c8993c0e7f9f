/*
 * Pins down what WinHttpApiRequest sends and what it hands back, with a scripted loopback server
 * on the other side. The tests compare the recorded request bytes with exact header lists, and the
 * returned text with status, headers, cookies and raw body. Others cover redirects, page charsets,
 * broken replies, reuse of connections and the hooks that run during a call. Most are tables of
 * cases in which an option left out keeps its default. Outputs often start with a marker such as
 * "kept", to show whether the call wrote to them.
 */
#include "http/WinHttpApiRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "RawHttpServer.h"
#include "data/Events.h"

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

// This and the next five constants are the lines the request adds by itself, spelled exactly as
// they must arrive. The tables below list them in the order of sending.
const std::string kAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*";
const std::string kEncoding = "Accept-Encoding: gbk, GB2312";
const std::string kLanguage = "Accept-Language: zh-cn";
const std::string kForm = "Content-Type: application/x-www-form-urlencoded";
const std::string kNoCache = "Cache-Control: no-cache";

// Covers default lines, name normalisation, the Connection line and the choice of the body. The
// expected lists come from whole requests, so a line that is added, lost or moved fails its case.
TEST(WinHttpApiRequest, HeaderBlockAssembly) {
    struct Case {
        const char* name;
        // In `method`, 1 stands for POST and 3 for PUT, while 8 and the default give a GET.
        WinHttpApiRequestOptions options;
        std::string requestLine;
        // Host and Content-Length are not listed, because OwnHeaderLines leaves them out. Order
        // and letter case count: "accept:text/html" arrives as "Accept:text/html", and the default
        // Accept line is still added behind the agent's.
        Lines lines;
        std::string body;
    } cases[] = {
        {"GET adds five lines",
         {},
         "GET /p HTTP/1.1",
         {kAgent, kAccept, kEncoding, kLanguage, kNoCache},
         ""},
        {"POST adds Content-Type before Cache-Control",
         {.method = 1, .bodyText = "a=1"},
         "POST /p HTTP/1.1",
         {kAgent, kAccept, kEncoding, kLanguage, kForm, kNoCache},
         "a=1"},
        {"index 8 is a GET, and a GET sends its body",
         {.method = 8, .bodyText = "q=1"},
         "GET /p HTTP/1.1",
         {kAgent, kAccept, kEncoding, kLanguage, kNoCache},
         "q=1"},
        {"no space after the colon misses the probe",
         {.extraHeaders = "accept:text/html"},
         "GET /p HTTP/1.1",
         {"Accept:text/html", kAgent, kAccept, kEncoding, kLanguage, kNoCache},
         ""},
        {"keep-alive inside the block is dropped",
         {.extraHeaders = "connection: keep-alive\r\nx-a: 1", .completeHeaders = false},
         "GET /p HTTP/1.1",
         {"X-A: 1"},
         ""},
        {"keep-alive that ends a normalised block stays",
         {.extraHeaders = "X-A: 1\r\nConnection: keep-alive", .completeHeaders = false},
         "GET /p HTTP/1.1",
         {"X-A: 1", "Connection: keep-alive"},
         ""},
        {"Connection: close stays",
         {.extraHeaders = "Connection: close\r\nX-A: 1", .completeHeaders = false},
         "GET /p HTTP/1.1",
         {"Connection: close", "X-A: 1"},
         ""},
        {"names left alone without normalisation",
         {.extraHeaders = "x-lower: 1", .completeHeaders = false, .normalizeHeaderNames = false},
         "GET /p HTTP/1.1",
         {"x-lower: 1"},
         ""},
        {"bodyBytes win over bodyText",
         {.method = 3, .bodyText = "t", .bodyBytes = "bytes"},
         "PUT /p HTTP/1.1",
         {kAgent, kAccept, kEncoding, kLanguage, kNoCache},
         "bytes"},
    };
    RawHttpServer server(MakeReply("200 OK", {}, "ok"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string status;
        // The table is const, so the status pointer goes into a copy of the options.
        auto options = c.options;
        options.statusText = &status;
        EXPECT_EQ(WinHttpApiRequest(server.Url("/p"), options), "ok");
        EXPECT_EQ(status, "200 OK");
        // The server records a request before it answers, so after the call has returned with "ok"
        // the last record is the one of this case.
        const auto request = ParseRequest(server.LastRequest());
        EXPECT_EQ(request.requestLine, c.requestLine);
        EXPECT_EQ(OwnHeaderLines(server.LastRequest()), c.lines);
        EXPECT_EQ(request.body, c.body);
    }
}

// Shows where the cookies go among the header lines, and which source wins when the caller gives
// both a Cookie line and a cookie text.
TEST(WinHttpApiRequest, CookieLine) {
    struct Case {
        const char* name;
        std::string extraHeaders, cookies;
        Lines lines;
    } cases[] = {
        {"cookies last", "X-A: 1", "a=1; b=2", {"X-A: 1", "Cookie: a=1; b=2"}},
        {"a ready line goes as it is", "X-A: 1", "cookie: a=1", {"X-A: 1", "cookie: a=1"}},
        {"the caller's own Cookie line wins",
         "Cookie: mine=1\r\nX-A: 1",
         "a=1",
         {"Cookie: mine=1", "X-A: 1"}},
        {"no cookies, no line", "X-A: 1", "", {"X-A: 1"}},
    };
    RawHttpServer server(MakeReply("200 OK", {}, "ok"));
    // Copied, not referenced: requestCookies takes a pointer to text that the call may rewrite
    // with the reply's cookies, and the table entry should not change.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // With completeHeaders off the default lines stay out, so the lists hold only the caller's
        // lines and the cookies.
        WinHttpApiRequest(server.Url(), {.requestCookies = &c.cookies,
                                         .extraHeaders = c.extraHeaders,
                                         .completeHeaders = false});
        EXPECT_EQ(OwnHeaderLines(server.LastRequest()), c.lines);
    }
}

TEST(WinHttpApiRequest, ReplyTextsAndCookies) {
    // The reply names b twice and sets c to "deleted". The results below hold b once and c not at
    // all.
    RawHttpServer server(MakeReply("404 Not Found",
                                   {"Set-Cookie: b=3; path=/", "Set-Cookie: c=deleted",
                                    "Location: /elsewhere", "Set-Cookie: b=3"},
                                   "{\"error\":1}"));
    std::string cookies = "a=1; b=2";
    // `location` starts with a marker. The Location line is handed over although 404 is no
    // redirect.
    std::string headers, status, location = "kept", bytes;
    // One text for requestCookies and replyCookies, as the marketplace client passes it.
    EXPECT_EQ(WinHttpApiRequest(server.Url(), {.requestCookies = &cookies,
                                               .replyCookies = &cookies,
                                               .replyHeaders = &headers,
                                               .redirectLocation = &location,
                                               .statusText = &status,
                                               .replyBytes = &bytes}),
              "{\"error\":1}");
    // The request still carried the old cookies, although the same text was overwritten once the
    // reply came.
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()).back(), "Cookie: a=1; b=2");
    EXPECT_EQ(status, "404 Not Found");
    EXPECT_EQ(location, "/elsewhere");
    EXPECT_EQ(bytes, "{\"error\":1}");
    EXPECT_THAT(headers, StartsWith("HTTP/1.1 404 Not Found\r\nSet-Cookie: b=3; path=/\r\n"));
    // With one shared text the reply's cookies replace everything: a=1 is gone and b has its new
    // value.
    EXPECT_EQ(cookies, "b=3");

    // Separate texts: the kept cookies stay behind the reply's.
    std::string requestCookies = "a=1; b=2", replyCookies;
    WinHttpApiRequest(server.Url(),
                      {.requestCookies = &requestCookies, .replyCookies = &replyCookies});
    // Starting from "a=1; b=2", the reply's b=3 takes the place of b=2 and goes first, and a=1 is
    // kept behind it. Both texts end up the same.
    EXPECT_EQ(requestCookies, "b=3; a=1");
    EXPECT_EQ(replyCookies, "b=3; a=1");

    // A reply without cookies leaves the shared text empty.
    RawHttpServer plain(MakeReply("200 OK", {}, "ok"));
    // The shared text is replaced even by nothing, so a=1 does not survive this call.
    cookies = "a=1";
    WinHttpApiRequest(plain.Url(), {.requestCookies = &cookies, .replyCookies = &cookies});
    EXPECT_EQ(cookies, "");
}

// Follows redirects within one origin and to another one, and ends with a call that must not
// follow. The port alone makes `other` a different origin.
TEST(WinHttpApiRequest, Redirects) {
    // Declared first because the handler below refers to it, so it must be destroyed after
    // `server`.
    RawHttpServer other(MakeReply("200 OK", {}, "other"));
    RawHttpServer server([&other](const std::string& request) {
        // Matching the method as well as the path would show a redirect that kept POST, but the
        // target here is /next, so that is checked on the recorded request line.
        if (request.starts_with("POST /start ")) {
            return MakeReply("302 Found", {"Location: /next", "Set-Cookie: r=1; path=/"}, "moved");
        }
        if (request.starts_with("GET /away ")) {
            return MakeReply("302 Found", {"Location: " + other.Url("/there"), "Set-Cookie: r=1"},
                             "");
        }
        return MakeReply("200 OK", {}, "final");
    });
    std::string status, location = "kept";
    std::string cookies = "a=1";
    EXPECT_EQ(WinHttpApiRequest(server.Url("/start"), {.method = 1,
                                                       .bodyText = "x=1",
                                                       .requestCookies = &cookies,
                                                       .redirectLocation = &location,
                                                       .statusText = &status}),
              "final");
    // Status and text belong to the last hop. redirectLocation stays untouched, since the reply
    // that ended the chain had no Location line.
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(location, "kept");
    const auto next = ParseRequest(server.LastRequest());
    // After the 302 the POST goes on as a GET, and its body "x=1" is not sent again.
    EXPECT_EQ(next.requestLine, "GET /next HTTP/1.1");
    EXPECT_EQ(next.body, "");
    // The redirect's cookie joins the caller's in the one Cookie line.
    EXPECT_EQ(OwnHeaderLines(server.LastRequest()).back(), "Cookie: r=1; a=1");

    // Without cookies of the caller the redirect's cookie is not sent.
    WinHttpApiRequest(server.Url("/start"), {.method = 1});
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Not(Contains(StartsWith("Cookie"))));

    // To another origin no cookies go along, the Host line names the host
    // the hop goes to, and the Referer names the first origin only.
    cookies = "a=1";
    // Used only as the Referer value. The request goes to /away without a query, which is what the
    // handler's "GET /away " matches. The query has to be absent from the Referer that reaches the
    // other origin.
    const std::string firstUrl = server.Url("/away?trade_id=42");
    EXPECT_EQ(
        WinHttpApiRequest(server.Url("/away"),
                          {.requestCookies = &cookies,
                           .extraHeaders = "Host: wuliu.example.test\r\nReferer:" + firstUrl}),
        "other");
    const std::string otherHost = "Host: 127.0.0.1:" + std::to_string(other.Port());
    // Read through ParseRequest, because OwnHeaderLines would drop the Host line in question.
    EXPECT_THAT(ParseRequest(other.LastRequest()).headers, Contains(otherHost));
    EXPECT_THAT(ParseRequest(other.LastRequest()).headers,
                Not(Contains(HasSubstr("wuliu.example.test"))));
    EXPECT_THAT(OwnHeaderLines(other.LastRequest()), Not(Contains(StartsWith("Cookie"))));
    // Reduced to scheme, host, port and "/": the path and trade_id of firstUrl are gone.
    EXPECT_THAT(OwnHeaderLines(other.LastRequest()),
                Contains("Referer: http://127.0.0.1:" + std::to_string(server.Port()) + "/"));
    // The first hop, on its own origin, carries both lines as given.
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Contains("Referer:" + firstUrl));
    EXPECT_THAT(ParseRequest(server.LastRequest()).headers, Contains("Host: wuliu.example.test"));

    // Taken before the call, so that one more record proves that /next was not fetched.
    const std::size_t before = server.Requests().size();
    EXPECT_EQ(WinHttpApiRequest(server.Url("/start"), {.method = 1,
                                                       .noRedirect = true,
                                                       .redirectLocation = &location,
                                                       .statusText = &status}),
              "moved");
    // With noRedirect the 302 itself is the result, with its body and its Location value.
    EXPECT_EQ(status, "302 Found");
    EXPECT_EQ(location, "/next");
    EXPECT_EQ(server.Requests().size(), before + 1);
}

// The returned text is expected in GBK. A page that declares UTF-8 is converted, while the other
// pages keep their bytes.
TEST(WinHttpApiRequest, CharsetOfHtmlPages) {
    // The GBK bytes of the character that the UTF-8 pages below hold as \xE4\xB8\xAD.
    const std::string kZhongGbk = "\xD6\xD0";
    struct Case {
        const char* name;
        // `body` is what the server sends and `expected` is the returned text. The long case puts
        // 1100 spaces before the declaration, beyond the 1024 bytes that are searched. The case
        // with a zero byte gives its length, 5, because a plain literal would end at the zero.
        std::string body, expected;
    } cases[] = {
        {"utf-8 page decoded",
         "<html><head><meta charset=\"utf-8\"></head><body>\xE4\xB8\xAD</body></html>",
         "<html><head><meta charset=\"utf-8\"></head><body>" + kZhongGbk + "</body></html>"},
        {"http-equiv form, upper case",
         "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\xE4\xB8\xAD",
         "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">" + kZhongGbk},
        {"what GBK cannot hold becomes ?", "<meta charset=utf-8>\xF0\x9F\x98\x80",
         "<meta charset=utf-8>?"},
        {"gbk page as it is", "<meta charset=GBK>" + kZhongGbk, "<meta charset=GBK>" + kZhongGbk},
        {"gb2312 page as it is", "<meta charset=gb2312>" + kZhongGbk,
         "<meta charset=gb2312>" + kZhongGbk},
        {"JSON as GBK bytes", "{\"name\":\"" + kZhongGbk + "\"}",
         "{\"name\":\"" + kZhongGbk + "\"}"},
        {"unknown charset left undecoded", "<meta charset=no-such-charset>\xE4\xB8\xAD",
         "<meta charset=no-such-charset>\xE4\xB8\xAD"},
        {"declaration past the first 1024 bytes is not seen",
         std::string(1100, ' ') + "<meta charset=utf-8>\xE4\xB8\xAD",
         std::string(1100, ' ') + "<meta charset=utf-8>\xE4\xB8\xAD"},
        {"a zero byte ends the text", std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The Content-Type header names no charset, so only the declaration inside the page can
        // decide.
        RawHttpServer server(MakeReply("200 OK", {"Content-Type: text/html"}, c.body));
        std::string bytes;
        EXPECT_EQ(WinHttpApiRequest(server.Url(), {.replyBytes = &bytes}), c.expected);
        // replyBytes is the body before conversion and without the cut: for "ab\0cd" it holds 5
        // bytes while the returned text is "ab".
        EXPECT_EQ(bytes, c.body);
    }
}

// Each case provokes one outcome and checks the status text, the returned text and the
// completeness flag together, since a cut body differs from a whole one in the flag alone.
TEST(WinHttpApiRequest, FaultsGiveTheirStatusTexts) {
    // The port was bound for a moment and released without listening, so a connection to it is
    // refused.
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    // Wraps raw bytes into a reply that closes afterwards. Closing is part of the scripted fault:
    // it cuts the body that promised 100 bytes after 4, and it ends the HTTP/1.0 body, which has
    // no length.
    const auto sent = [](std::string bytes) {
        return RawReply{RawReply::Mode::kSend, std::move(bytes), true, {}};
    };
    struct Case {
        const char* name;
        // Left empty where `url` leads elsewhere or is refused; the server is started for these
        // cases too, but the call does not use it.
        RawReply reply;
        std::string url;  // empty: the server's
        std::string status, body;
        // A body counts as whole when its announced length is reached, when the final chunk of
        // size 0 arrives, or, without either, when the connection closes.
        bool complete;  // the body arrived whole
    } cases[] = {
        {"refused port", {}, refusedUrl, WinHttpApiStatus::SendFailed(), "", false},
        // An empty label: no resolver can find it, and no query leaves the machine.
        {"unresolvable host", {}, "http://a..b/", WinHttpApiStatus::SendFailed(), "", false},
        {"never answers", RawReply::NeverAnswer(), "", WinHttpApiStatus::NoReply(), "", false},
        {"malformed status line", sent("HTPP/1.1 2OO\r\n\r\nx"), "", WinHttpApiStatus::NoReply(),
         "", false},
        {"endless header block", RawReply::EndlessHeaders(), "", WinHttpApiStatus::NoReply(), "",
         false},
        {"closed before the headers end", sent("HTTP/1.1 200 OK\r\nX-A: 1\r\n"), "",
         WinHttpApiStatus::NoReply(), "", false},
        // The read failure is reported, then the status line takes its place:
        // only the completeness flag tells a cut body from a whole one.
        {"closes mid-body", sent("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"), "",
         "200 OK", "part", false},
        {"chunked body never ended",
         sent("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\npart\r\n"), "", "200 OK",
         "part", false},
        {"whole body", sent("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\npart"), "", "200 OK",
         "part", true},
        {"whole chunked body",
         sent("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\npart\r\n0\r\n\r\n"), "",
         "200 OK", "part", true},
        {"body ended by closing", sent("HTTP/1.0 200 OK\r\n\r\npart"), "", "200 OK", "part", true},
        {"empty body", sent("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), "", "200 OK", "",
         true},
        {"no scheme", {}, "example.com/x", WinHttpApiStatus::BadUrl(), "", false},
        {"not http", {}, "ftp://127.0.0.1/x", WinHttpApiStatus::BadUrl(), "", false},
        {"port out of range", {}, "http://127.0.0.1:99999/", WinHttpApiStatus::BadUrl(), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.reply);
        std::string status, headers = "kept", cookies = "kept", bytes = "kept";
        // Starts as the opposite of the expected value, so the check passes only if the call has
        // set the flag.
        bool complete = !c.complete;
        // The timeout of one second bounds the server that never answers.
        EXPECT_EQ(
            WinHttpApiRequest(c.url.empty() ? server.Url() : c.url, {.replyCookies = &cookies,
                                                                     .replyHeaders = &headers,
                                                                     .timeoutSeconds = 1,
                                                                     .statusText = &status,
                                                                     .replyBytes = &bytes,
                                                                     .bodyComplete = &complete}),
            c.body);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(complete, c.complete);
        // A status text that begins with 7 stands for a call that got no usable reply. It has to
        // leave headers, cookies and bytes as they were, while a reply with status 200 fills the
        // bytes, even when the body was cut.
        if (c.status.starts_with('7')) {
            EXPECT_EQ(headers, "kept");
            EXPECT_EQ(cookies, "kept");
            EXPECT_EQ(bytes, "kept");
        } else {
            EXPECT_EQ(bytes, c.body);
        }
    }
}

// Calls share the open connections; when a reused one ends before any reply,
// libcurl sends a GET again on a new connection but never a request that
// the server may already have acted on.
TEST(WinHttpApiRequest, CallsReuseConnectionsAndABodyLeavesOnce) {
    struct Case {
        const char* name;
        int method;
        std::string body, result, status;
        // How many requests for /drop the server has to see: 2 when the request is repeated, 1
        // when it is not.
        int sends;
    } cases[] = {
        {"a GET is sent again", 0, "", "fresh", "200 OK", 2},
        {"a POST is not", 1, "a=1", "", WinHttpApiStatus::NoReply(), 1},
        {"nor a PUT", 3, "a=1", "", WinHttpApiStatus::NoReply(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Atomic because the repeated request arrives on a new connection, and thus on another
        // worker thread of the server.
        std::atomic<bool> dropped{false};
        RawHttpServer server([&dropped](const std::string& request) {
            // The first /drop ends its connection without a word.
            if (request.find(" /drop ") != std::string::npos && !dropped.exchange(true)) {
                // A reply without bytes: the server has read and recorded the request, then
                // closes.
                return RawReply{RawReply::Mode::kSend, "", true, {}};
            }
            RawReply reply =
                MakeReply("200 OK", {}, request.starts_with("GET /warm ") ? "warm" : "fresh");
            // Keeps the connection open after the reply. With the default the server would close
            // it, and there would be nothing to reuse.
            reply.close = false;
            return reply;
        });
        // Two calls over one connection prove that it is kept and reused. The /drop request then
        // finds an open connection, which is the condition for libcurl's second try.
        EXPECT_EQ(WinHttpApiRequest(server.Url("/warm")), "warm");
        EXPECT_EQ(WinHttpApiRequest(server.Url("/warm")), "warm");
        EXPECT_EQ(server.ConnectionCount(), 1);

        std::string status;
        // For the GET the first /drop is cut off and the second answers "fresh" with 200 OK. For
        // POST and PUT the cut is final and gives the text for no reply.
        EXPECT_EQ(
            WinHttpApiRequest(server.Url("/drop"),
                              {.method = c.method, .bodyText = c.body, .statusText = &status}),
            c.result);
        EXPECT_EQ(status, c.status);
        const Lines requests = server.Requests();
        // Looks for the path alone, so it counts the request under whichever method it came.
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [](const std::string& r) { return r.find(" /drop ") != r.npos; }),
                  c.sends);
    }
}

TEST(WinHttpApiRequest, BadHeaderLineIsRefused) {
    RawHttpServer server(MakeReply("200 OK", {}, "ok"));
    std::string status;
    // The second line has no colon. Normalisation is off, so the block is judged as the caller
    // wrote it.
    EXPECT_EQ(WinHttpApiRequest(server.Url(), {.extraHeaders = "X-A: 1\r\nnot a header",
                                               .statusText = &status,
                                               .normalizeHeaderNames = false}),
              "");
    EXPECT_EQ(status, WinHttpApiStatus::HeadersFailed());
    // The refusal comes before sending; the valid first line does not get through either.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(WinHttpApiRequest, ServerCredentialsGoAsBasicAuthentication) {
    RawHttpServer server(MakeReply("200 OK", {}, "ok"));
    WinHttpApiRequest(server.Url(), {.serverUser = "user", .serverPassword = "pass"});
    // Basic authentication sends user and password, joined by a colon, in Base64.
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()),
                Contains("Authorization: Basic dXNlcjpwYXNz"));
    // Only both together count.
    WinHttpApiRequest(server.Url(), {.serverUser = "user"});
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Not(Contains(StartsWith("Authorization"))));
}

// The expected count depends on the lines the server adds. X-A, X-B, Content-Length and Connection
// make four header lines, so the sum is 1 + 4 + 1 + 1 = 7. A change to MakeReply or to the closing
// line shifts it.
TEST(WinHttpApiRequest, EventsRunAfterEachHeaderLineAndAtTheEnd) {
    RawHttpServer server(MakeReply("200 OK", {"X-A: 1", "X-B: 2"}, "ok"));
    int pumps = 0;
    ScopedPumpHook hook([&pumps] { ++pumps; });
    EXPECT_EQ(WinHttpApiRequest(server.Url()), "ok");
    // Status line, four header lines (the server's "Connection: close" too)
    // and the empty line, then the end.
    EXPECT_EQ(pumps, 7);
}

TEST(WinHttpApiRequest, WaitingHookRunsWhileTheReplyIsLate) {
    RawReply late = MakeReply("200 OK", {}, "late");
    // Long enough for several waits, yet short for a test. The server sleeps this long after it
    // has recorded the request.
    late.delay = std::chrono::milliseconds(400);
    RawHttpServer server(late);
    int waits = 0;
    // The hook holds a reference to the local `waits`, so the previous one has to be put back
    // before the function returns. The check in between is an EXPECT, which goes on after a
    // failure and so still reaches the restoring call.
    const PumpHook previous = SetWaitingPumpHook([&waits] { ++waits; });
    EXPECT_EQ(WinHttpApiRequest(server.Url()), "late");
    SetWaitingPumpHook(previous);
    // Four waits in 400 ms mean that the hook ran about every 100 ms or more often. Only a lower
    // bound is checked, since the exact number depends on timing.
    EXPECT_GE(waits, 4);
}

}  // namespace
}  // namespace tovanu
