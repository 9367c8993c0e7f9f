// One regular expression run over one subject, with questions about the
// matches of the last run.
//
// ECMAScript-style syntax over GBK bytes: the engine works byte by byte,
// folds ASCII letters only when case is ignored, and "." does not match a
// line feed. Indexes of matches and groups are 1-based; every question about
// a match or group that does not exist gives "" or 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovanu {

class RegexObject {
public:
    // Backtracking budget of one search; a search that exhausts it ends the
    // run with the matches found before it.
    static constexpr std::uint32_t kDefaultMatchLimit = 1'000'000;

    RegexObject() = default;
    explicit RegexObject(std::uint32_t matchLimit) : matchLimit_(matchLimit) {}

    // Compiles `pattern` and runs it over `subject`, replacing the pattern,
    // subject and matches of any earlier run. With `quoteMarker` every "#引号"
    // in the pattern becomes a double quote first. True when the pattern
    // compiled and ran, matches or not; false for an invalid pattern.
    bool Execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                 bool multiline = true, bool global = true, bool quoteMarker = false);

    // Text of group `groupIndex` in match `matchIndex`; "" when either does not
    // exist or the group took no part in the match. With `position`, also its
    // zero-based byte offset in the subject (left unchanged when "" is
    // returned for a missing match or group).
    std::string GetSubMatchText(int matchIndex, int groupIndex,
                                std::size_t* position = nullptr) const;
    // Whole text of match `index`, with its offset as above.
    std::string GetMatchText(int index, std::size_t* position = nullptr) const;

    int GetMatchCount() const;
    // Capture groups of the first match; 0 when nothing matched.
    int GetSubMatchCount() const;

    // The subject with the matches of the last run replaced. In the
    // replacement $1..$9 stand for groups, $& for the match, $$ for "$".
    std::string Replace(std::string_view replacement) const;

    // Pattern of the last run after the quote-marker replacement.
    std::string GetPattern() const { return pattern_; }

private:
    static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

    struct Match {
        // Start and end offsets of the whole match (entry 0) and of each group.
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    };

    // Span of group `group` (0 = whole match) of 1-based match `index`, or
    // nullptr when there is no such match or group or the group is unset.
    const std::pair<std::size_t, std::size_t>* Span(int index, int group) const;

    std::uint32_t matchLimit_ = kDefaultMatchLimit;
    std::string pattern_;
    std::string subject_;
    std::vector<Match> matches_;
    int groupCount_ = 0;
};

}  // namespace tovanu
