// The memory of one parsed page: gumbo allocates its whole tree here.
//
// Allocation moves a pointer through large blocks and freeing single pieces
// does nothing; the blocks go back when the arena dies. That frees a tree of
// any depth without walking it, and it spares the thousands of small heap
// calls a page costs. Blocks of the usual size are kept for the next page
// (up to kCachedBytes for the process), so a page parsed after another one
// reuses memory that is already mapped instead of faulting in fresh pages.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tovanu {

class HtmlArena {
public:
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    static constexpr std::size_t kCachedBytes = 32 * 1024 * 1024;

    HtmlArena() = default;
    HtmlArena(const HtmlArena&) = delete;
    HtmlArena& operator=(const HtmlArena&) = delete;
    ~HtmlArena();

    // `size` bytes aligned for any type; throws std::bad_alloc like new.
    void* Allocate(std::size_t size);

    // gumbo's allocator and deallocator, with the arena as user data. The
    // allocator gives nullptr when memory is exhausted.
    static void* GumboAllocate(void* arena, std::size_t size);
    static void GumboFree(void* arena, void* pointer);

private:
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

    std::vector<Block> blocks_;
    std::size_t used_ = 0;  // in the last standard block
    std::byte* current_ = nullptr;
};

}  // namespace tovanu
