#include "data/AllocatorTuning.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace tovanu {
namespace {

#ifdef __GLIBC__
// Once tuned, a 20 MB block comes from the heap rather than from a mapping
// of its own, and freeing it keeps the heap: the next block of that size
// touches pages already there.
TEST(TuneAllocator, LargeTextsStayOnTheHeap) {
    TuneAllocator();
    constexpr std::size_t kSize = 20u * 1024 * 1024;
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    char* block = static_cast<char*>(std::malloc(kSize));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kSize);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "the block was mapped on its own";
    const std::size_t heapWithBlock = mallinfo2().arena;
    std::free(block);
    EXPECT_GE(mallinfo2().arena, heapWithBlock) << "the freed block was handed back";
}
#endif

}  // namespace
}  // namespace tovanu
