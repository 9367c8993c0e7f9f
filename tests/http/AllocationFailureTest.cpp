// The routines when memory runs out: every large allocation of the calling
// thread is made to fail in turn, and each call must end with its failure
// result (or its full result) instead of ending the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "RawHttpServer.h"
#include "http/InetRequest.h"
#include "http/WinHttpApiRequest.h"
#include "http/WinHttpObjectRequest.h"

namespace {

constexpr std::size_t kLarge = 1024 * 1024;
// On the test thread only: the number of the large allocation to refuse (0:
// none), and how many came so far.
thread_local int tRefuse = 0;
thread_local int tLargeSeen = 0;

void* Allocate(std::size_t size) {
    if (size >= kLarge && tRefuse > 0 && ++tLargeSeen == tRefuse) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace tovanu {
namespace {

TEST(AllocationFailure, EveryLargeAllocationMayFail) {
    const std::string body(3 * kLarge, 'x');
    test::RawHttpServer server(test::MakeReply("200 OK", {}, body));
    // The text a call gave, and whether the routine told its caller that
    // the reply did not arrive whole (an empty result, a status of its own).
    struct Outcome {
        std::string text;
        bool failureTold;
    };
    struct Routine {
        const char* name;
        std::function<Outcome()> call;
    } routines[] = {
        {"InetRequest",
         [&] {
             std::string text = InetRequest(server.Url());
             const bool told = text.empty();
             return Outcome{std::move(text), told};
         }},
        {"WinHttpApiRequest",
         [&] {
             std::string bytes;
             bool complete = true;
             std::string text =
                 WinHttpApiRequest(server.Url(), {.replyBytes = &bytes, .bodyComplete = &complete});
             return Outcome{std::move(text), !complete};
         }},
        {"WinHttpObjectRequest",
         [&] {
             int code = 0;
             std::string text = WinHttpObjectRequest(server.Url(), {.statusCode = &code});
             const bool told = text.empty() || code == 0;
             return Outcome{std::move(text), told};
         }},
    };
    for (const auto& routine : routines) {
        SCOPED_TRACE(routine.name);
        // Refuse the first large allocation, then the second, and so on,
        // until a call makes no more of them.
        for (int refuse = 1;; ++refuse) {
            SCOPED_TRACE(refuse);
            tRefuse = refuse;
            tLargeSeen = 0;
            const Outcome outcome = routine.call();
            const std::string& result = outcome.text;
            const int seen = tLargeSeen;
            tRefuse = 0;
            // Failed, or what arrived before memory ran out, or all of it;
            // anything short of all of it is told as no whole reply.
            EXPECT_TRUE(body.starts_with(result));
            if (result != body) {
                EXPECT_TRUE(outcome.failureTold) << result.size() << " bytes";
            }
            if (seen < refuse) {
                EXPECT_EQ(result, body);  // nothing was refused
                break;
            }
            ASSERT_LT(refuse, 20);
        }
    }
}

}  // namespace
}  // namespace tovanu
