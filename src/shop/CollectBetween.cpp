#include "shop/CollectBetween.h"

#include "data/Events.h"
#include "data/Text.h"

namespace tovanu {

std::vector<std::string> CollectBetween(std::string_view text, std::string_view startMarker,
                                        std::string_view endMarker, const CollectOptions& options) {
    std::vector<std::string> pieces;
    // Positions are 1-based, as text::Find reports them.
    std::size_t searchFrom = options.startPosition == 0 ? 1 : options.startPosition;
    // The first end marker at or after the previous piece's text: it is also
    // the first one for every later start marker before it, so many start
    // markers in front of one far end marker are not each searched to it.
    std::size_t end = text::kNotFound;
    for (;;) {
        const auto start = text::Find(text, startMarker, searchFrom, options.ignoreCase);
        if (start == text::kNotFound) break;
        searchFrom = start + startMarker.size();
        if (end == text::kNotFound || end < searchFrom) {
            end = text::Find(text, endMarker, searchFrom, options.ignoreCase);
        }
        if (end == text::kNotFound) break;

        const auto between = text.substr(searchFrom - 1, end - searchFrom);
        if (options.maxLength == 0 || between.size() < options.maxLength) {
            std::string piece = options.prefix;
            if (options.includeStart) piece.append(text.substr(start - 1, startMarker.size()));
            piece.append(between);
            if (options.includeEnd) piece.append(text.substr(end - 1, endMarker.size()));
            piece.append(options.suffix);
            pieces.push_back(std::move(piece));
        }
        PumpEvents();
        if (options.maxResults != 0 && pieces.size() >= options.maxResults) break;
    }
    return pieces;
}

}  // namespace tovanu
