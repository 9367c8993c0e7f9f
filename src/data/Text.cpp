/*
 * Searches, trims, splits, joins and replaces GBK text held as plain bytes. SameAt is the
 * comparison behind the prefix, suffix and separator tests and the case-blind searches, while
 * CharLength lets trimming and splitting walk from one character start to the next. Offsets inside
 * are 0-based and turn 1-based only in the results of Find and FindLast. The trims and SplitViews
 * return views of the caller's bytes, which must outlive them.
 */
#include "data/Text.h"

#include <algorithm>

namespace tovanu::text {

namespace {

// A `what` that would run past the end is simply no match, so callers may try positions near the
// end. An empty `what` matches.
bool SameAt(std::string_view text, std::size_t at, std::string_view what, bool ignoreCase) {
    if (at + what.size() > text.size()) return false;
    if (!ignoreCase) return text.compare(at, what.size(), what) == 0;
    for (std::size_t i = 0; i < what.size(); ++i) {
        if (FoldAscii(text[at + i]) != FoldAscii(what[i])) return false;
    }
    return true;
}

// Length in bytes of the character starting at `at`.
std::size_t CharLength(std::string_view text, std::size_t at) {
    // A lead byte with nothing after it counts as one byte, so a cut-off text never makes a walk
    // step past its end.
    return (IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) ? 2 : 1;
}

// `length` must come from CharLength at the same place: a 2 guarantees that the second byte
// exists.
bool IsSpaceAt(std::string_view text, std::size_t at, std::size_t length) {
    if (length == 1) return text[at] == ' ';
    return static_cast<unsigned char>(text[at]) == 0xA1 &&
           static_cast<unsigned char>(text[at + 1]) == 0xA1;
}

}  // namespace

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = FoldAscii(c);
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // SameAt alone would accept b as a mere prefix of a; equal sizes make it a full comparison.
    return a.size() == b.size() && SameAt(a, 0, b, true);
}

bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
    return SameAt(text, 0, prefix, ignoreCase);
}

bool EndsWith(std::string_view text, std::string_view suffix, bool ignoreCase) {
    // The size test has to come first, because the unsigned subtraction would wrap for a suffix
    // longer than the text.
    return suffix.size() <= text.size() &&
           SameAt(text, text.size() - suffix.size(), suffix, ignoreCase);
}

std::size_t Find(std::string_view text, std::string_view what, std::size_t from, bool ignoreCase) {
    if (what.empty() || from == 0 || from > text.size()) return kNotFound;
    if (!ignoreCase) {
        const auto at = text.find(what, from - 1);
        return at == std::string_view::npos ? kNotFound : at + 1;
    }
    // Candidates are the places of the first byte in either case, found by
    // the library's fast search; each case's next place is kept until used.
    const char lower = FoldAscii(what[0]);
    // For a first byte that is no letter both cases are equal, and the second search is switched
    // off with npos.
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower;
    std::size_t nextLower = text.find(lower, from - 1);
    std::size_t nextUpper = upper == lower ? std::string_view::npos : text.find(upper, from - 1);
    while (true) {
        // npos is the largest value, so the minimum is npos only when both searches have run out.
        // For "ab" in "xAcab", the candidate at 1 fails, nextUpper runs out, and the one at 3
        // matches, giving 4.
        const std::size_t at = std::min(nextLower, nextUpper);
        // Candidates only move right, so once one leaves too little room no later one can fit.
        if (at == std::string_view::npos || at + what.size() > text.size()) return kNotFound;
        if (SameAt(text, at, what, true)) return at + 1;
        if (at == nextLower) nextLower = text.find(lower, at + 1);
        if (at == nextUpper) nextUpper = text.find(upper, at + 1);
    }
}

std::size_t FindLast(std::string_view text, std::string_view what, bool ignoreCase) {
    if (what.empty() || what.size() > text.size()) return kNotFound;
    if (!ignoreCase) {
        const auto at = text.rfind(what);
        return at == std::string_view::npos ? kNotFound : at + 1;
    }
    // Tests before it decrements, so the unsigned counter can stop after 0. With 5 bytes of text
    // and 2 of `what`, it tries 3, 2, 1 and 0.
    for (std::size_t at = text.size() - what.size() + 1; at-- > 0;) {
        if (SameAt(text, at, what, true)) return at + 1;
    }
    return kNotFound;
}

std::string_view TrimLeft(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = CharLength(text, at);
        if (!IsSpaceAt(text, at, length)) break;
        at += length;
    }
    return text.substr(at);
}

std::string_view TrimRight(std::string_view text) {
    // A half-width space is never the second byte of a character, and a text
    // that ends in neither it nor A1 ends in no space.
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // A final A1 may be half of a full-width space or the second byte of another character; only
    // this case pays for the walk below.
    if (text.empty() || static_cast<unsigned char>(text.back()) != 0xA1) return text;
    // Character boundaries are only known from the left, so walk forward and
    // remember where the last non-space character ends.
    std::size_t end = 0;
    // For the bytes B0 A1 A1 A1 the walk sees the character B0 A1, sets end to 2, then sees a
    // full-width space and leaves end alone, so two bytes remain.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharLength(text, at);
        if (!IsSpaceAt(text, at, length)) end = at + length;
        at += length;
    }
    return text.substr(0, end);
}

std::string_view Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}

bool IsBlank(std::string_view text) {
    return Trim(text).empty();
}

std::vector<std::string_view> SplitViews(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    const char first = separator.front();
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // The first byte before the whole comparison: most positions differ there.
        if (text[at] == first && SameAt(text, at, separator, false)) {
            pieces.push_back(text.substr(start, at - start));
            at += separator.size();
            start = at;
        } else {
            at += CharLength(text, at);
        }
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    const std::vector<std::string_view> views = SplitViews(text, separator);
    // Copies each view, so these pieces do not depend on the life of `text`.
    return std::vector<std::string>(views.begin(), views.end());
}

// Does not always undo Split: "a,b," splits into "a" and "b", which join to "a,b".
std::string Join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreCase) {
    // Find reports an empty `from` as not found; returning here just skips the search.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        // `at` is 0-based and Find is 1-based, hence the + 1 here and the - 1 below. Once `at`
        // reaches the end, Find returns kNotFound and the loop stops.
        const std::size_t found = Find(text, from, at + 1, ignoreCase);
        if (found == kNotFound) break;
        out.append(text.substr(at, found - 1 - at));
        out.append(to);
        // Continues behind the replaced bytes, so inserted text is never searched again: "aa" to
        // "b" in "aaa" gives "ba".
        at = found - 1 + from.size();
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace tovanu::text
