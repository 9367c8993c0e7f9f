// Every text found between a start marker and an end marker.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovanu {

struct CollectOptions {
    // Fold ASCII letters when looking for either marker.
    bool ignoreCase = false;
    // 0: no limit. Otherwise a piece is kept only when the text between the
    // markers (before prefix, suffix and markers are added) is shorter.
    std::size_t maxLength = 0;
    // Put around each kept piece: prefix, start marker, text, end marker, suffix.
    std::string prefix, suffix;
    // Add the markers as they occur in the text.
    bool includeStart = false, includeEnd = false;
    // 1-based position where the search begins (0 counts as 1).
    std::size_t startPosition = 1;
    // 0: every piece. Otherwise the search stops once this many pieces are
    // kept; a caller that needs one piece, or to know there is exactly one,
    // asks for 2 and never copies the rest of the page.
    std::size_t maxResults = 0;
};

// Looks for the start marker, then for the end marker after it, and takes the
// text in between; the next start marker is looked for right after the
// previous one, so pieces may overlap. Stops at the first start marker
// without an end marker after it, or once options.maxResults pieces are
// kept. Empty markers find nothing. Lets pending window events run after each
// piece found. Looking for the markers takes time linear in the text; only
// the pieces kept are copied.
std::vector<std::string> CollectBetween(std::string_view text, std::string_view startMarker,
                                        std::string_view endMarker,
                                        const CollectOptions& options = {});

}  // namespace tovanu
