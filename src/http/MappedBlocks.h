// A growing byte sequence of unknown final size kept in blocks mapped
// straight from the system, so each block's memory goes back the moment it
// is released, whatever the allocator keeps for itself. Joined once into a
// string, block by block, it never stands twice in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovanu {

class MappedBlocks {
public:
    static constexpr std::size_t kBlockBytes = 4 * 1024 * 1024;

    MappedBlocks() = default;
    ~MappedBlocks();
    MappedBlocks(MappedBlocks&& other) noexcept;
    MappedBlocks& operator=(MappedBlocks&& other) noexcept;
    MappedBlocks(const MappedBlocks&) = delete;
    MappedBlocks& operator=(const MappedBlocks&) = delete;

    // False when the system gives no more memory.
    bool Append(std::string_view bytes);
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Appends everything to `target` and releases each block once copied.
    void MoveInto(std::string& target);
    void Clear();

private:
    std::vector<char*> blocks_;
    std::size_t size_ = 0;  // bytes held; the last block holds the rest
};

}  // namespace tovanu
