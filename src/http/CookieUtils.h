// Cookie texts: collecting the cookies a reply sets and merging them into the
// cookie text that a caller keeps.
//
// A cookie text is items (normally name=value, never attributes) joined by
// "; ". All functions are pure; MergeCookies writes only its first argument.
#pragma once

#include <string>
#include <string_view>

namespace tovanu {

// The name=value part of every "Set-Cookie: " line of a raw reply header
// block (exact case), in line order, joined by "; ". Duplicates and
// "=deleted" items are kept; MergeCookies resolves them.
std::string CollectReplyCookies(std::string_view headerBlock);

// Trimmed text before the first "=" of a cookie item; the whole trimmed item
// when it has none.
std::string CookieName(std::string_view item);

// Merges a reply's cookies over `current`: the reply's items first, in reply
// order, then the kept items whose names the reply did not set. Items ending
// in "=deleted" are dropped, together with the kept item of that name, and
// repeated identical items are removed. The result is stored in `current`
// and returned.
std::string MergeCookies(std::string& current, std::string_view newCookies);

// Pieces of `text` split at `separator`, each exact piece kept only at its
// first occurrence, joined by `separator`.
std::string RemoveDuplicateItems(std::string_view text, std::string_view separator);

}  // namespace tovanu
