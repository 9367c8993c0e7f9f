// The file name proposed for a member-centre download.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovanu {

// Splits by the text conventions, stopping after the `maxPieces`-th
// separator when given (the text after the last separator counts only when
// fewer separators were found), then drops the empty pieces. An empty
// separator means ",".
std::vector<std::string> SplitNonEmpty(std::string_view text, std::string_view separator,
                                       std::optional<std::size_t> maxPieces = std::nullopt);

// The last "/"-separated piece of the URL, query included; "" for "".
std::string LastUrlSegment(std::string_view url);

// The name after "filename=" when it occurs once and only empty lines follow
// its header line; otherwise LastUrlSegment(url).
std::string ProposedDownloadName(std::string_view replyHeaders, std::string_view url);

}  // namespace tovanu
