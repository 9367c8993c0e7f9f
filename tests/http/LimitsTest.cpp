// Limits of the three routines against hostile servers and callers: reply
// size, header injection, overall time and cancelling a download.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "RawHttpServer.h"
#include "http/InetRequest.h"
#include "http/TransportSettings.h"
#include "http/WinHttpApiRequest.h"
#include "http/WinHttpObjectRequest.h"

namespace tovanu {
namespace {

using test::RawHttpServer;
using test::RawReply;
using Clock = std::chrono::steady_clock;

// A reply that announces `length` body bytes and sends a few.
RawReply Announcing(long long length) {
    // Just four body bytes follow the headers, so a refusal in these rows must come from the
    // announced length and not from counting what arrived.
    return {RawReply::Mode::kSend,
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\nsome",
            true,
            {}};
}

// The three routines tell of a refusal in different ways, though the body is empty in each:
// InetRequest leaves the header text alone, WinHttpApiRequest sets a status text, and
// WinHttpObjectRequest sets the code to 0.
TEST(Limits, OversizedRepliesAreRefused) {
    struct Case {
        const char* name;
        RawReply reply;
        // One MiB keeps the endless body short. The last row uses the default limit and announces
        // one byte more than 512 MiB.
        std::size_t objectLimit;  // maxReplyBytes of WinHttpObjectRequest
    } cases[] = {
        {"endless body", RawReply::EndlessBody(), 1024 * 1024},
        {"announced beyond the limit", Announcing(64LL * 1024 * 1024 + 1), 1024 * 1024},
        {"announced beyond the download default", Announcing(512LL * 1024 * 1024 + 1),
         WinHttpObjectRequestOptions::kMaxReplyBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.reply);
        const auto start = Clock::now();
        std::string headers = "kept";
        EXPECT_EQ(InetRequest(server.Url(), {.replyHeaders = &headers}), "");
        // Unlike a reply that breaks off, an oversized one does not even clear the caller's text.
        EXPECT_EQ(headers, "kept");

        std::string status;
        EXPECT_EQ(WinHttpApiRequest(server.Url(), {.statusText = &status}), "");
        EXPECT_EQ(status, WinHttpApiStatus::ReadFailed());

        int code = -1;
        EXPECT_EQ(WinHttpObjectRequest(server.Url(),
                                       {.statusCode = &code, .maxReplyBytes = c.objectLimit}),
                  "");
        // The code starts at -1, so 0 shows that the routine wrote it.
        EXPECT_EQ(code, 0);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    }
}

// The rows mix "\r\n", a lone "\n" and a lone "\r", since a server may take any of them as the end
// of a line. The text comes in through header lines, cookies and the URL that is repeated in the
// Referer.
TEST(Limits, LineBreaksInCallerTextNeverReachTheWire) {
    RawHttpServer server(test::MakeReply("200 OK", {}, "ok"));
    const std::string url = server.Url("/p");
    struct Case {
        const char* name;
        // The calls are stored and run later in the loop, so a failure carries the row's name.
        std::function<std::string()> call;
    } cases[] = {
        {"InetRequest header line",
         [&] { return InetRequest(url, {.extraHeaders = "X-A: 1\nX-Evil: 1"}); }},
        {"InetRequest cookie text",
         [&] {
             std::string cookies = "a=1\r\nX-Evil: 1";
             return InetRequest(url, {.requestCookies = &cookies});
         }},
        {"InetRequest URL in the Referer", [&] { return InetRequest(url + "\r\nX-Evil: 1"); }},
        {"WinHttpObjectRequest header line",
         [&] { return WinHttpObjectRequest(url, {.extraHeaders = "X-A: 1\rX-Evil: 1"}); }},
        {"WinHttpObjectRequest cookie text",
         [&] {
             std::string cookies = "a=1\nX-Evil: 1";
             return WinHttpObjectRequest(url, {.requestCookies = &cookies});
         }},
        {"WinHttpObjectRequest URL in the Referer",
         [&] { return WinHttpObjectRequest(url + "\r\nX-Evil: 1"); }},
        {"WinHttpApiRequest cookie text",
         [&] {
             std::string cookies = "a=1\r\nX-Evil: 1", status;
             std::string body =
                 WinHttpApiRequest(url, {.requestCookies = &cookies, .statusText = &status});
             EXPECT_EQ(status, WinHttpApiStatus::HeadersFailed());
             return body;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), "");
    }
    // An empty body could also come from a failed exchange; this proves that no request arrived.
    EXPECT_TRUE(server.Requests().empty());
    // The same calls without the line breaks do go out.
    EXPECT_EQ(InetRequest(url, {.extraHeaders = "X-A: 1"}), "ok");
    EXPECT_EQ(WinHttpObjectRequest(url, {.extraHeaders = "X-A: 1"}), "ok");
}

// Data keeps coming every 20 ms, so a timeout that restarts with each piece would not end these
// calls. Just a limit on the whole call can.
TEST(Limits, TricklingRepliesEndAtTheOverallLimit) {
    RawHttpServer server(RawReply::Trickle(std::chrono::milliseconds(20)));
    // This test has no fixture, so it saves the process defaults and restores them itself. The
    // checks in between are not fatal, which keeps the restore reachable.
    const TransportSettings::Timeouts saved = TransportSettings::InetDefaults();
    TransportSettings::SetInetDefaults(
        {std::chrono::milliseconds(15000), std::chrono::seconds(60), std::chrono::seconds(2)});
    auto start = Clock::now();
    const std::string inet = InetRequest(server.Url());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    TransportSettings::SetInetDefaults(saved);
    // What arrived by then comes back.
    EXPECT_FALSE(inet.empty());
    // Two seconds at one piece per 20 ms is about 100 pieces, far below the full reply.
    EXPECT_LT(inet.size(), 1000u);

    // One second per phase: four seconds for the whole call.
    start = Clock::now();
    const std::string api = WinHttpApiRequest(server.Url(), {.timeoutSeconds = 1});
    const auto took = Clock::now() - start;
    // The lower bound shows that the limit is the sum of the phases and not the single second.
    EXPECT_GE(took, std::chrono::milliseconds(3500));
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_LT(api.size(), 1000u);
}

TEST(Limits, DownloadReportsProgressAndCanBeCancelled) {
    RawHttpServer server(RawReply::Trickle(std::chrono::milliseconds(50)));
    std::atomic<bool> cancel{false};
    std::vector<std::int64_t> received;
    std::int64_t total = 0;
    int code = -1;
    const auto start = Clock::now();
    EXPECT_EQ(
        WinHttpObjectRequest(server.Url(), {.statusCode = &code,
                                            .cancel = &cancel,
                                            .progress =
                                                [&](std::int64_t now, std::int64_t announced) {
                                                    // Gets the bytes received so far and the announced
                                                    // length. Raising the flag from in here cancels the
                                                    // running download.
                                                    received.push_back(now);
                                                    total = announced;
                                                    if (now >= 5) cancel = true;
                                                }}),
        "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(code, 0);
    // The length that the trickling server announces, of which only a little has arrived by then.
    EXPECT_EQ(total, 100000);
    ASSERT_FALSE(received.empty());
    // The values are running totals, not piece sizes, so they must not fall.
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_GE(received.back(), 5);

    // Cancelled before it starts: nothing is sent.
    RawHttpServer other(test::MakeReply("200 OK", {}, "ok"));
    // The flag is still set from the first download.
    EXPECT_EQ(WinHttpObjectRequest(other.Url(), {.cancel = &cancel}), "");
    EXPECT_TRUE(other.Requests().empty());
    cancel = false;
    // The same call works once the caller clears the flag.
    EXPECT_EQ(WinHttpObjectRequest(other.Url(), {.cancel = &cancel}), "ok");
}

}  // namespace
}  // namespace tovanu
