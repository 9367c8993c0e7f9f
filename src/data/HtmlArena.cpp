/*
 * Serves allocations by advancing an offset through 256 KiB blocks, taken from a process-wide
 * cache before the heap. The destructor hands standard blocks back to the cache up to its cap, and
 * the rest are freed with the block list. A mutex guards the cache; an arena itself has no lock.
 */
#include "data/HtmlArena.h"

#include <mutex>
#include <new>

namespace tovanu {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);

// Standard blocks that a finished page left for the next one.
struct BlockCache {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::byte[]>> blocks;
};

BlockCache& Cache() {
    static BlockCache* cache = new BlockCache();  // outlives every arena
    return *cache;
}

std::unique_ptr<std::byte[]> StandardBlock() {
    {
        BlockCache& cache = Cache();
        std::lock_guard lock(cache.mutex);
        if (!cache.blocks.empty()) {
            auto block = std::move(cache.blocks.back());
            cache.blocks.pop_back();
            return block;
        }
    }
    return std::unique_ptr<std::byte[]>(new std::byte[HtmlArena::kBlockBytes]);
}

}  // namespace

HtmlArena::~HtmlArena() {
    BlockCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    for (Block& block : blocks_) {
        // The cap allows 32 MiB / 256 KiB = 128 cached blocks; oversized ones are not kept.
        if (block.size == kBlockBytes && (cache.blocks.size() + 1) * kBlockBytes <= kCachedBytes) {
            cache.blocks.push_back(std::move(block.bytes));
        }
    }
}

void* HtmlArena::Allocate(std::size_t size) {
    // Rounds up to the alignment: with 16, a request for 20 bytes takes 32, so the next piece
    // starts aligned.
    size = (size + kAlignment - 1) & ~(kAlignment - 1);
    if (size > kBlockBytes / 4) {
        // Large pieces get a block of their own; the standard block stays current.
        blocks_.push_back({std::unique_ptr<std::byte[]>(new std::byte[size]), size});
        return blocks_.back().bytes.get();
    }
    if (current_ == nullptr || kBlockBytes - used_ < size) {
        blocks_.push_back({StandardBlock(), kBlockBytes});
        current_ = blocks_.back().bytes.get();
        used_ = 0;
    }
    void* piece = current_ + used_;
    used_ += size;
    return piece;
}

void* HtmlArena::GumboAllocate(void* arena, std::size_t size) {
    try {
        return static_cast<HtmlArena*>(arena)->Allocate(size);
    } catch (const std::bad_alloc&) {
        // gumbo is C code, so the exception must not pass through it.
        return nullptr;
    }
}

void HtmlArena::GumboFree(void*, void*) {}

}  // namespace tovanu
