#include "workspace/DownloadName.h"

#include "data/Text.h"

namespace tovanu {

std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separator,
                                       std::optional<std::size_t> maxPieces) {
    if (separator.empty()) separator = ",";
    std::vector<std::string> pieces = text::Split(text, separator);
    if (maxPieces && pieces.size() > *maxPieces) {
        // More separators than asked for: keep the pieces before the first n
        // separators only. Split stepped over double-byte characters the same
        // way, so its pieces line up with the separators found.
        pieces.resize(*maxPieces);
    }
    std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
    return pieces;
}

std::string LastUrlSegment(std::string_view url) {
    const std::vector<std::string> pieces = text::Split(url, "/");
    return pieces.empty() ? std::string() : pieces.back();
}

std::string ProposedDownloadName(std::string_view replyHeaders, std::string_view url) {
    const std::vector<std::string> parts = SplitNonEmpty(replyHeaders, "filename=", 2);
    if (parts.size() == 2) {
        const std::vector<std::string> lines = SplitNonEmpty(parts[1], "\r\n", 2);
        if (lines.size() == 1) return lines.front();
    }
    return LastUrlSegment(url);
}

}  // namespace tovanu
