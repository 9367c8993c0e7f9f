// A stop of the running work reaches the transfer in flight by two ways,
// each tested on its own: the check right after the waiting hook (the hook
// is where the seller's "停止" is handled) and libcurl's progress callback
// (a stop that becomes visible while libcurl itself reads the reply).
#include "http/CurlEasy.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <future>
#include <string>

#include "RawHttpServer.h"
#include "data/CancelToken.h"
#include "data/Events.h"

namespace tovanu {
namespace {

using test::MakeReply;
using test::RawHttpServer;
using test::RawReply;

// What the transfer handed to its write callback, and the socket it used.
struct Seen {
    CancelToken* stopOnFirstBytes = nullptr;
    std::string body;
    curl_socket_t socket = CURL_SOCKET_BAD;
};

size_t TakeBody(char* data, size_t size, size_t count, void* user) {
    auto& seen = *static_cast<Seen*>(user);
    seen.body.append(data, size * count);
    if (seen.stopOnFirstBytes) seen.stopOnFirstBytes->Cancel();
    return size * count;
}

int NoteSocket(void* user, curl_socket_t socket, curlsocktype) {
    static_cast<Seen*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// A GET of `url` on a fresh handle with the transport defaults; the
// transfer gives up after ten seconds whatever happens.
void Prepare(CurlEasy& easy, const std::string& url, Seen& seen) {
    ASSERT_TRUE(easy);
    ASSERT_TRUE(easy.ResetToDefaults());
    ASSERT_EQ(easy.Set(CURLOPT_URL, url.c_str()), CURLE_OK);
    ASSERT_TRUE(easy.SetMethod("GET", nullptr));
    ASSERT_EQ(easy.Set(CURLOPT_TIMEOUT_MS, 10000L), CURLE_OK);
    ASSERT_EQ(easy.Set(CURLOPT_WRITEFUNCTION, &TakeBody), CURLE_OK);
    ASSERT_EQ(easy.Set(CURLOPT_WRITEDATA, &seen), CURLE_OK);
    ASSERT_EQ(easy.Set(CURLOPT_SOCKOPTFUNCTION, &NoteSocket), CURLE_OK);
    ASSERT_EQ(easy.Set(CURLOPT_SOCKOPTDATA, &seen), CURLE_OK);
}

// The stop is made inside the waiting hook while the reply is held; the
// hook lets the reply go and returns only once its bytes wait on the
// socket. The transfer ends right after the hook: the reply is not read.
TEST(CurlEasyStop, StopSeenInTheWaitingHookEndsTheTransferBeforeTheReplyIsRead) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    RawHttpServer server([released](const std::string&) {
        released.wait();
        return MakeReply("200 OK", {}, "the reply after the stop");
    });
    CurlEasy easy;
    Seen seen;
    Prepare(easy, server.Url("/held"), seen);
    CancelToken token;
    CancelToken::Scope scope(token);
    bool replyWaiting = false;
    int hooksAfterStop = 0;
    ScopedWaitingHook hook([&] {
        if (token.Cancelled()) {
            ++hooksAfterStop;
            return;
        }
        if (server.Requests().size() != 1 || seen.socket == CURL_SOCKET_BAD) return;
        release.set_value();
        pollfd socket{seen.socket, POLLIN, 0};
        replyWaiting = poll(&socket, 1, 5000) == 1;
        token.Cancel();
    });

    EXPECT_EQ(easy.Perform(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(replyWaiting) << "the held reply reached the socket before the stop";
    EXPECT_TRUE(easy.Cancelled());
    EXPECT_EQ(seen.body, "") << "nothing of the reply is taken after the stop";
    EXPECT_EQ(hooksAfterStop, 0);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The stop becomes visible while libcurl reads the first bytes of the body
// (here: its write callback makes it, as a stop from elsewhere would), with
// the rest of the body never coming. libcurl's progress callback ends the
// transfer inside that same read: the waiting hook does not run again.
TEST(CurlEasyStop, StopMadeWhileLibcurlReadsEndsTheTransferWithoutAnotherWait) {
    // One byte of the ten announced, and the connection kept open.
    RawHttpServer server(RawReply{
        RawReply::Mode::kSend, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nt", false, {}});
    CurlEasy easy;
    Seen seen;
    Prepare(easy, server.Url("/partial"), seen);
    CancelToken token;
    CancelToken::Scope scope(token);
    seen.stopOnFirstBytes = &token;
    int hooksAfterStop = 0;
    ScopedWaitingHook hook([&] {
        if (token.Cancelled()) ++hooksAfterStop;
    });

    EXPECT_EQ(easy.Perform(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(easy.Cancelled());
    EXPECT_EQ(seen.body, "t");
    EXPECT_EQ(hooksAfterStop, 0) << "the transfer waited on after the stop";
}

}  // namespace
}  // namespace tovanu
