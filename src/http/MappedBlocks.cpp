/*
 * Lays bytes end to end in 4 MiB anonymous mappings; size_ gives the place of the next byte, its
 * quotient by kBlockBytes picking the block and the remainder the offset. The vector owns raw
 * pointers, so Clear and MoveInto unmap the blocks and then empty the list, and a move leaves its
 * source with none to unmap again.
 */
#include "http/MappedBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace tovanu {

MappedBlocks::~MappedBlocks() {
    Clear();
}

MappedBlocks::MappedBlocks(MappedBlocks&& other) noexcept
    : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {
    other.blocks_.clear();
}

MappedBlocks& MappedBlocks::operator=(MappedBlocks&& other) noexcept {
    if (this != &other) {
        Clear();
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MappedBlocks::Clear() {
    for (char* block : blocks_)
        munmap(block, kBlockBytes);
    blocks_.clear();
    size_ = 0;
}

bool MappedBlocks::Append(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t used = size_ % kBlockBytes;
        // With 4 MiB held in one block, used is 0 and 1 equals the block count, so a second block
        // is mapped.
        if (used == 0 && size_ / kBlockBytes == blocks_.size()) {
            void* block = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) return false;
            blocks_.push_back(static_cast<char*>(block));
        }
        const std::size_t take = std::min(bytes.size(), kBlockBytes - used);
        std::copy_n(bytes.data(), take, blocks_.back() + used);
        size_ += take;
        bytes.remove_prefix(take);
    }
    return true;
}

void MappedBlocks::MoveInto(std::string& target) {
    // Reserving first lets a failed allocation throw while the blocks are still whole.
    target.reserve(target.size() + size_);
    std::size_t left = size_;
    for (char* block : blocks_) {
        const std::size_t take = std::min(left, kBlockBytes);
        target.append(block, take);
        left -= take;
        munmap(block, kBlockBytes);
    }
    blocks_.clear();
    size_ = 0;
}

}  // namespace tovanu
