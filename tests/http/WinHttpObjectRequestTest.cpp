/*
 * Runs WinHttpObjectRequest against servers on the loopback interface and checks both ends of the
 * exchange: the request text the server received, and the body, headers, status and cookies handed
 * back. The body is the return value, while the other results arrive through pointers set in the
 * options, so the locals they point to must outlive the call. Request checks read the server's
 * last request, so they belong directly after the call they are about. Two helper routines,
 * InetRequest and WinHttpApiRequest, join in just for the long chunked body.
 */
#include "http/WinHttpObjectRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "RawHttpServer.h"
#include "data/Events.h"
#include "http/InetRequest.h"
#include "http/WinHttpApiRequest.h"

namespace tovanu {
namespace {

using test::MakeReply;
using test::OwnHeaderLines;
using test::ParseRequest;
using test::RawHttpServer;
using test::RawReply;
using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

// A whole header line, name included, because it is compared with complete lines of the request.
const std::string kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Each case gives the options and the exact header lines expected, in sending order. With "cOOkie:
// a=1" the prefix is matched regardless of case and cut off, which leaves " a=1" with its leading
// space in the caller's string, while the header reads "Cookie: a=1". A Cookie line in the extra
// block changes the header but not the caller's string, which stays "a=1".
TEST(WinHttpObjectRequest, HeaderSteps) {
    struct Case {
        const char* name;
        WinHttpObjectRequestOptions options;
        // No value and an empty value are different cases: without one no pointer is passed and no
        // Cookie line is expected, while "" passes a pointer and expects a bare "Cookie:" line.
        std::optional<std::string> cookies;  // requestCookies when given
        std::string requestLine;
        Lines lines;  // "<url>" stands for the request URL
        // The caller's string after the call. Cases that pass no cookies expect "", since the
        // local string is never handed over.
        std::string cookiesAfter;
    } cases[] = {
        {"plain GET",
         {},
         std::nullopt,
         "GET /d HTTP/1.1",
         {"Accept: */*", "Referer: <url>", "Accept-Language: zh-cn", kAgent},
         ""},
        {"POST adds Content-Type last",
         {.method = 1, .bodyText = "a=1"},
         std::nullopt,
         "POST /d HTTP/1.1",
         {"Accept: */*", "Referer: <url>", "Accept-Language: zh-cn", kAgent,
          "Content-Type: application/x-www-form-urlencoded"},
         ""},
        {"index 12 is a GET",
         {.method = 12},
         std::nullopt,
         "GET /d HTTP/1.1",
         {"Accept: */*", "Referer: <url>", "Accept-Language: zh-cn", kAgent},
         ""},
        // Without the merge the shortened text itself is what stays behind.
        {"Cookie: prefix removed, also from the caller's text",
         {.mergeCookies = false, .completeHeaders = false},
         "cOOkie: a=1",
         "GET /d HTTP/1.1",
         {"Cookie: a=1"},
         " a=1"},
        {"cookies given empty: an empty Cookie header",
         {.completeHeaders = false},
         "",
         "GET /d HTTP/1.1",
         {"Cookie:"},
         ""},
        {"Cookie first, then the block",
         {.extraHeaders = "x-a: 1"},
         "a=1; b=2",
         "GET /d HTTP/1.1",
         {"Cookie: a=1; b=2", "X-A: 1", "Accept: */*", "Referer: <url>", "Accept-Language: zh-cn",
          kAgent},
         "a=1; b=2"},
        {"a Cookie line of the block replaces the value in place",
         {.extraHeaders = "X-A: 1\r\nCookie: x=9", .completeHeaders = false},
         "a=1",
         "GET /d HTTP/1.1",
         {"Cookie: x=9", "X-A: 1"},
         "a=1"},
        {"keep-alive skipped, other Connection values set",
         {.extraHeaders = "Connection: keep-alive\r\nX-A: 1", .completeHeaders = false},
         std::nullopt,
         "GET /d HTTP/1.1",
         {"X-A: 1"},
         ""},
        {"Connection: close is set",
         {.extraHeaders = "Connection: close", .completeHeaders = false},
         std::nullopt,
         "GET /d HTTP/1.1",
         {"Connection: close"},
         ""},
        {"nothing at all", {.completeHeaders = false}, std::nullopt, "GET /d HTTP/1.1", {}, ""},
    };
    RawHttpServer server(MakeReply("200 OK", {}, "file"));
    // The port is known only once the server runs, which is why the table holds a placeholder for
    // the Referer line.
    const std::string url = server.Url("/d");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cookies = c.cookies.value_or("");
        // Works on a copy, so the pointer to this round's cookies string never ends up in the
        // table.
        auto options = c.options;
        if (c.cookies) options.requestCookies = &cookies;
        EXPECT_EQ(WinHttpObjectRequest(url, options), "file");
        EXPECT_EQ(ParseRequest(server.LastRequest()).requestLine, c.requestLine);
        for (auto& line : c.lines) {
            if (line == "Referer: <url>") line = "Referer: " + url;
        }
        // Vectors compare element by element, so a missing, extra or reordered line fails as
        // surely as a wrong text.
        EXPECT_EQ(OwnHeaderLines(server.LastRequest()), c.lines);
        EXPECT_EQ(cookies, c.cookiesAfter);
    }
}

TEST(WinHttpObjectRequest, DownloadReply) {
    // The body holds a NUL byte, so its length is given explicitly: 3 + 1 + 5 = 9. Without it the
    // string would stop at "xls", and a body cut at the NUL would go unnoticed.
    RawHttpServer server(MakeReply(
        "200 OK", {"Content-Disposition: attachment; filename=a.xls", "Set-Cookie: s=1; path=/"},
        std::string("xls\0bytes", 9)));
    std::string cookies = "a=1", headers, replyCookies;
    int status = 0;
    EXPECT_EQ(WinHttpObjectRequest(server.Url("/export"), {.requestCookies = &cookies,
                                                           .replyCookies = &replyCookies,
                                                           .replyHeaders = &headers,
                                                           .statusCode = &status}),
              std::string("xls\0bytes", 9));
    // The returned block has no status line and keeps the blank line at its end.
    EXPECT_EQ(headers,
              "Content-Disposition: attachment; filename=a.xls\r\nSet-Cookie: s=1; path=/\r\n"
              "Content-Length: 9\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status, 200);
    // The merge puts the reply's cookie ahead of the request's and drops attributes such as path:
    // "s=1; path=/" with "a=1" gives "s=1; a=1". The same text is written back to the request
    // cookies.
    EXPECT_EQ(replyCookies, "s=1; a=1");
    EXPECT_EQ(cookies, "s=1; a=1");

    // Without the merge the reply's cookies alone.
    cookies = "a=1";
    // The request string is reset first, because the merge above left "s=1; a=1" in it. With the
    // merge off it must come back unchanged.
    WinHttpObjectRequest(
        server.Url("/export"),
        {.requestCookies = &cookies, .replyCookies = &replyCookies, .mergeCookies = false});
    EXPECT_EQ(replyCookies, "s=1");
    EXPECT_EQ(cookies, "a=1");
}

// Whatever goes wrong, the caller sees one outcome: empty body, empty headers and status 0. This
// holds even when a valid 200 head arrived, as in the mid-body case, where 4 of the 100 announced
// bytes are dropped rather than returned.
TEST(WinHttpObjectRequest, FailuresGiveEmptyResults) {
    struct Case {
        const char* name;
        RawReply reply;
        std::string url;  // empty: the server's
    } cases[] = {
        {"refused port", {}, "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/"},
        // An empty label: no resolver can find it, and no query leaves the machine.
        {"unresolvable host", {}, "http://a..b/"},
        {"invalid URL", {}, "no-scheme/x"},
        {"never answers", RawReply::NeverAnswer(), ""},
        {"closes mid-body",
         {RawReply::Mode::kSend, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", true, {}},
         ""},
        {"malformed status line", {RawReply::Mode::kSend, "HTPP/1.1 2OO\r\n\r\nx", true, {}}, ""},
        {"endless header block", RawReply::EndlessHeaders(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.reply);
        // The outputs start with values the call must not leave, so a passing check proves they
        // were overwritten and not merely skipped.
        std::string cookies = "a=1", headers = "kept", replyCookies = "kept";
        int status = -1;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WinHttpObjectRequest(c.url.empty() ? server.Url() : c.url,
                                       {.requestCookies = &cookies,
                                        .replyCookies = &replyCookies,
                                        .replyHeaders = &headers,
                                        .statusCode = &status,
                                        .timeoutSeconds = 1}),
                  "");
        // The timeout is 1 second; the margin up to 5 absorbs a slow machine but still catches a
        // call that keeps waiting on a silent or endless server.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(headers, "");
        EXPECT_EQ(status, 0);
        // The merge still runs: the request cookies alone.
        EXPECT_EQ(replyCookies, "a=1");
    }
}

TEST(WinHttpObjectRequest, Redirects) {
    RawHttpServer server([](const std::string& request) {
        // The space after the path ends the match there, so a longer path starting with "/start"
        // would get the 200 reply.
        if (request.starts_with("GET /start ")) {
            return MakeReply("302 Found", {"Location: /file"}, "moved");
        }
        return MakeReply("200 OK", {}, "file");
    });
    std::string headers;
    int status = 0;
    EXPECT_EQ(WinHttpObjectRequest(server.Url("/start"),
                                   {.replyHeaders = &headers, .statusCode = &status}),
              "file");
    EXPECT_EQ(status, 200);
    // With redirects off, the 302 reply itself is the result, with its own body, status and
    // headers, and /file is not fetched.
    EXPECT_EQ(
        WinHttpObjectRequest(server.Url("/start"),
                             {.replyHeaders = &headers, .statusCode = &status, .noRedirect = true}),
        "moved");
    EXPECT_EQ(status, 302);
    EXPECT_THAT(headers, StartsWith("Location: /file\r\n"));
}

// The steps depend on their order: each call with the session builds on the cookies, connection or
// timeouts left by the calls before it.
TEST(WinHttpObjectRequest, SessionKeepsConnectionCookiesAndTimeouts) {
    RawHttpServer server([](const std::string& request) {
        RawReply reply = request.starts_with("GET /login ")
                             ? MakeReply("200 OK", {"Set-Cookie: sid=1; path=/"}, "in")
                             : MakeReply("200 OK", {}, "page");
        // Leaves the connection open after the reply; the count of one connection below depends on
        // it.
        reply.close = false;
        return reply;
    });
    HttpSession session;
    // Stops the test here on failure, as the later calls would otherwise be given an unusable
    // session.
    ASSERT_TRUE(session);
    EXPECT_EQ(WinHttpObjectRequest(server.Url("/login"), {.requestObject = &session}), "in");
    EXPECT_EQ(WinHttpObjectRequest(server.Url("/page"), {.requestObject = &session}), "page");
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Contains("Cookie: sid=1"));

    // The caller's cookies replace the session's store for that call.
    std::string mine = "m=1";
    WinHttpObjectRequest(server.Url("/page"), {.requestCookies = &mine, .requestObject = &session});
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Not(Contains("Cookie: sid=1")));
    // Needed besides the check above: Contains compares whole lines, so a combined "Cookie: sid=1;
    // m=1" would pass the first check and fail only this one.
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Contains("Cookie: m=1"));

    // A call without a session of its own starts with no cookies.
    WinHttpObjectRequest(server.Url("/page"));
    // Matches by prefix, so a Cookie line with any value fails the check.
    EXPECT_THAT(OwnHeaderLines(server.LastRequest()), Not(Contains(StartsWith("Cookie"))));

    // -1 keeps the timeouts the session had: the 1 s of the call before.
    RawHttpServer silent(RawReply::NeverAnswer());
    // This server answers at once; the call is made only to store the 1 second timeout in the
    // session.
    WinHttpObjectRequest(server.Url("/page"), {.timeoutSeconds = 1, .requestObject = &session});
    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    EXPECT_EQ(
        WinHttpObjectRequest(
            silent.Url(), {.statusCode = &status, .timeoutSeconds = -1, .requestObject = &session}),
        "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(status, 0);
}

// A loopback server that answers every request with one fixed reply and
// keeps nothing, so the heap of the test shows only the client's.
class PlainServer {
public:
    // Binds to port 0, so the system picks a free port, which getsockname then reads back for
    // Url(). The socket is already listening before the thread starts, so a client may connect as
    // soon as the constructor returns. The thread uses this object's members, so the object has to
    // stay in place until the destructor has joined it.
    PlainServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener_, 16);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            static const char kReply[] =
                "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 4\r\n"
                "Connection: close\r\n\r\nbody";
            for (;;) {
                const int client = accept(listener_, nullptr, nullptr);
                // A failed accept is the signal to end the thread; the destructor brings it about.
                if (client < 0) return;
                char buffer[4096];
                std::size_t seen = 0;
                // The last four bytes seen, kept across reads, so a blank line split over two
                // reads, such as "\r\n\r" and then "\n", is still found. The comparison runs once
                // after each read, which suits requests that end with their blank line, like the
                // GETs sent here.
                char last[4] = {};
                while (true) {
                    const ssize_t got = read(client, buffer, sizeof buffer);
                    if (got <= 0) break;
                    for (ssize_t i = 0; i < got; ++i) {
                        last[0] = last[1], last[1] = last[2], last[2] = last[3],
                        last[3] = buffer[i];
                    }
                    seen += static_cast<std::size_t>(got);
                    if (std::memcmp(last, "\r\n\r\n", 4) == 0) break;
                }
                // A connection closed without sending anything gets no reply. The - 1 leaves out
                // the literal's terminating NUL.
                if (seen > 0) write(client, kReply, sizeof kReply - 1);
                close(client);
            }
        });
    }
    // The order matters: shutdown wakes a thread blocked in accept, which closing the descriptor
    // alone does not do on Linux, and only then can join return.
    ~PlainServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A call without a session of the caller's makes its own and leaves nothing
// behind: the heap stays where it was after a warm-up.
TEST(WinHttpObjectRequest, CallsWithoutASessionLeaveNothingBehind) {
    PlainServer server;
    const auto call = [&server] { EXPECT_EQ(WinHttpObjectRequest(server.Url()), "body"); };
    // Warm-up: allocations made once and then kept, such as library setup, happen before the first
    // measurement and do not count as growth.
    for (int i = 0; i < 200; ++i)
        call();
    // Bytes currently allocated, as reported by glibc's allocator.
    const std::size_t before = mallinfo2().uordblks;
    constexpr int kCalls = 10000;
    for (int i = 0; i < kCalls; ++i)
        call();
    const std::size_t after = mallinfo2().uordblks;
    // A leak of even 100 bytes a call would show as 1 MB.
    EXPECT_LT(after > before ? after - before : 0, 100u * kCalls) << "heap grew";
}

// A body without an announced length, beyond what is gathered as one
// string (it then goes in blocks): every routine returns it whole, in order.
TEST(WinHttpObjectRequest, LongBodyWithoutALengthArrivesWholeThroughEveryRoutine) {
    // Counting numbers make lost, repeated or swapped blocks visible. The loop stops at the first
    // size of at least 9437307 bytes, which comes to 9437314.
    std::string body;
    for (int i = 0; body.size() < 9 * 1024 * 1024 + 123; ++i)
        body += std::to_string(i) + ",";
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Cuts the body into chunks, each led by its size in hexadecimal: 94 full ones of 100000 bytes
    // ("186a0") and a last one of 37314 ("91c2").
    for (std::size_t at = 0; at < body.size(); at += 100000) {
        const std::string piece = body.substr(at, 100000);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        reply += size + piece + "\r\n";
    }
    // The zero-sized chunk marks the end of the body; without it the reply would count as cut off.
    reply += "0\r\n\r\n";
    RawHttpServer server(RawReply{RawReply::Mode::kSend, reply, true, {}});
    // Compares inside EXPECT_TRUE so that a mismatch does not print two strings of 9 MB.
    EXPECT_TRUE(WinHttpObjectRequest(server.Url()) == body);
    EXPECT_TRUE(InetRequest(server.Url()) == body);
    bool complete = false;
    EXPECT_TRUE(WinHttpApiRequest(server.Url(), {.bodyComplete = &complete}) == body);
    EXPECT_TRUE(complete);
}

TEST(WinHttpObjectRequest, CredentialsForProxyOrServer) {
    // The raw server stands in for the proxy: a plain request through a proxy
    // is sent to it whole, so its lines can be read.
    RawHttpServer proxy(MakeReply("200 OK", {}, "via proxy"));
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    std::string cookies = "a=1";
    EXPECT_EQ(WinHttpObjectRequest("http://target.test/f", {.requestCookies = &cookies,
                                                            .proxy = proxyAddress,
                                                            .proxyUser = "u",
                                                            .proxyPassword = "p",
                                                            .completeHeaders = false}),
              "via proxy");
    // The full URL in the request line is the form used towards a proxy. The client connects only
    // to the proxy's address, so the target host need not exist.
    EXPECT_EQ(ParseRequest(proxy.LastRequest()).requestLine, "GET http://target.test/f HTTP/1.1");
    // The Basic token is user and password joined by a colon and Base64-encoded, so it must change
    // along with the credentials above.
    EXPECT_EQ(OwnHeaderLines(proxy.LastRequest()),
              (Lines{"Proxy-Authorization: Basic dTpw", "Cookie: a=1"}));

    // Target 0: the same credentials go to the server.
    WinHttpObjectRequest("http://target.test/f", {.proxy = proxyAddress,
                                                  .proxyUser = "u",
                                                  .proxyPassword = "p",
                                                  .credentialTarget = 0,
                                                  .completeHeaders = false});
    // Comparing the whole list also proves that no Proxy-Authorization line is sent along.
    EXPECT_EQ(OwnHeaderLines(proxy.LastRequest()), (Lines{"Authorization: Basic dTpw"}));
}

TEST(WinHttpObjectRequest, WaitingHookRunsWhileTheReplyIsLate) {
    RawReply late = MakeReply("200 OK", {}, "late");
    late.delay = std::chrono::milliseconds(400);
    RawHttpServer server(late);
    int waits = 0;
    // The hook refers to the local counter, so the previous hook has to be put back before this
    // test returns.
    const PumpHook previous = SetWaitingPumpHook([&waits] { ++waits; });
    EXPECT_EQ(WinHttpObjectRequest(server.Url()), "late");
    SetWaitingPumpHook(previous);
    // Four runs in a 400 ms delay means the hook has to run about every 100 ms or more often.
    EXPECT_GE(waits, 4);
}

}  // namespace
}  // namespace tovanu
