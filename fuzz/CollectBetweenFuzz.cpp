// CollectBetween over arbitrary pages up to a megabyte: markers and options
// come from the first bytes. With a limit on the pieces it never keeps more
// than asked and copies no more than the limit times the page; its pieces are
// the first pieces of the unlimited search, which is run on small pages only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shop/CollectBetween.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Byte 0: start marker length (1-4), byte 1: end marker length (1-4),
    // byte 2: option bits, byte 3: maxResults (1-4); then the markers, then
    // the page.
    const std::size_t startSize = 1 + (data[0] & 3);
    const std::size_t endSize = 1 + (data[1] & 3);
    const std::uint8_t bits = data[2];
    if (size < 4 + startSize + endSize) return 0;
    const std::string_view start = input.substr(4, startSize);
    const std::string_view end = input.substr(4 + startSize, endSize);
    const std::string_view page = input.substr(4 + startSize + endSize);

    tovanu::CollectOptions options;
    options.ignoreCase = bits & 1;
    options.includeStart = bits & 2;
    options.includeEnd = bits & 4;
    options.maxLength = (bits & 8) ? (bits >> 4) : 0;
    options.maxResults = 1 + (data[3] & 3);
    const auto limited = tovanu::CollectBetween(page, start, end, options);
    if (limited.size() > options.maxResults) std::abort();
    for (const std::string& piece : limited) {
        if (piece.size() > page.size()) std::abort();
        if (!options.includeStart && !options.includeEnd && !options.ignoreCase &&
            page.find(piece) == std::string_view::npos) {
            std::abort();
        }
    }

    if (page.size() <= 4096) {
        tovanu::CollectOptions all = options;
        all.maxResults = 0;
        const auto every = tovanu::CollectBetween(page, start, end, all);
        if (every.size() < limited.size()) std::abort();
        for (std::size_t i = 0; i < limited.size(); ++i) {
            if (every[i] != limited[i]) std::abort();
        }
        if (limited.size() < options.maxResults && every.size() != limited.size()) std::abort();
    }
    return 0;
}
