// A quick look at how deeply an HTML page nests its elements, taken before
// the page is parsed.
//
// gumbo checks the stack of open elements on most tags, so its time grows
// with the page's size times its depth: a page nested far beyond what real
// pages do is not handed to it at all. The estimate follows the tags as
// written: void elements, raw-text elements (script, style ...), comments,
// the start tags that close an open sibling (li, p, td, tr, option ...) and
// end tags that close elements further up are taken into account, and so
// are the start tags that HTML tree building closes or ignores without an
// end tag: an <a> while an a is still formatting, a <nobr> or <button> while
// one is in scope, a <form> inside a form (and </form> closes only the
// form). Anything else that HTML would close implicitly counts as still
// open, and a misnested end tag of a formatting element (</b> with a <div>
// opened inside the b) closes nothing, so the estimate errs on the deep side.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovanu {

// True when no point of `utf8` holds more than `limit` open elements.
bool HtmlNestingWithin(std::string_view utf8, std::size_t limit);

}  // namespace tovanu
