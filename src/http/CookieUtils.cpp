/*
 * Turns reply headers into a cookie text and merges such a text into the one a caller keeps.
 * CollectReplyCookies output can go straight to MergeCookies, which splits both texts into items,
 * settles conflicts by CookieName and passes the joined result through RemoveDuplicateItems.
 */
#include "http/CookieUtils.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/Text.h"
#include "http/HeaderUtils.h"

namespace tovanu {

namespace {

constexpr std::string_view kItemSeparator = "; ";

// Trimmed text; a trailing ";" gets a space so that it splits as a separator.
std::string PrepareCookieText(std::string_view cookies) {
    // Trimming first makes "a=1;" and "a=1; " end alike, so both gain the same closing separator.
    std::string prepared(text::Trim(cookies));
    if (text::EndsWith(prepared, ";")) prepared += ' ';
    return prepared;
}

}  // namespace

std::string CollectReplyCookies(std::string_view headerBlock) {
    std::string out;
    for (const auto& line : text::Split(headerBlock, "\r\n")) {
        if (TextBefore(line, ": ") != "Set-Cookie") continue;
        std::string cookie;
        if (text::Find(line, ";") != text::kNotFound) {
            // Stops at the first ";" so that attributes stay out: "Set-Cookie: a=1; Path=/" gives
            // "a=1".
            cookie = text::Trim(TextBetween(line, "Set-Cookie:", ";"));
        } else {
            cookie = text::Trim(text::ReplaceAll(line, "Set-Cookie:", "", true));
        }
        out += cookie;
        out += kItemSeparator;
    }
    if (!out.empty()) out.resize(out.size() - kItemSeparator.size());
    return out;
}

std::string CookieName(std::string_view item) {
    const std::size_t equals = text::Find(item, "=");
    if (equals == text::kNotFound) return std::string(text::Trim(item));
    return std::string(text::Trim(item.substr(0, equals - 1)));
}

std::string MergeCookies(std::string& current, std::string_view newCookies) {
    // Both texts are split into lists before `current` is overwritten at the end.
    const auto oldItems = text::Split(PrepareCookieText(current), kItemSeparator);
    auto items = text::Split(PrepareCookieText(newCookies), kItemSeparator);

    // A kept item survives only when no reply item (nor an earlier kept item)
    // has its name.
    std::unordered_set<std::string> names;
    // Reply names go in first, which lets the reply win. The insert result is ignored here, so two
    // reply items with one name but different values both stay.
    for (const auto& item : items)
        names.insert(CookieName(item));
    for (const auto& item : oldItems) {
        if (names.insert(CookieName(item)).second) items.push_back(item);
    }

    std::string merged;
    for (const auto& item : items) {
        // Dropped only now, after its name has already kept out the older item; skipping it
        // earlier would let that item survive. Kept items with this ending go too.
        if (text::EndsWith(item, "=deleted")) continue;
        merged += item;
        merged += kItemSeparator;
    }
    // Nothing is left to cut when every item was dropped.
    if (merged.size() >= kItemSeparator.size())
        merged.resize(merged.size() - kItemSeparator.size());

    current = RemoveDuplicateItems(merged, kItemSeparator);
    return current;
}

std::string RemoveDuplicateItems(std::string_view text, std::string_view separator) {
    const auto pieces = text::Split(text, separator);
    // The views point into `pieces`, which stays unchanged until the function returns.
    std::unordered_set<std::string_view> seen;
    std::vector<std::string> kept;
    kept.reserve(pieces.size());
    for (const auto& piece : pieces) {
        if (seen.insert(piece).second) kept.push_back(piece);
    }
    return text::Join(kept, separator);
}

}  // namespace tovanu
