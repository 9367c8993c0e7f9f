// One parsed HTML page: the UTF-8 text and gumbo's tree over it.
//
// The tree points into the text, so both live and die together; the tree is
// held in an arena of its own (HtmlArena). Wrappers
// share ownership through std::shared_ptr, which keeps a page alive for as
// long as any element taken from it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "data/HtmlArena.h"
#include "data/HtmlElementIndex.h"

struct GumboInternalNode;
struct GumboInternalOutput;

namespace tovanu {

class HtmlTree {
public:
    // Elements open at once beyond which a page is refused (see HtmlNesting.h).
    static constexpr std::size_t kMaxNesting = 1024;

    // Parses `utf8` with the HTML5 error recovery of browsers. Scripts are
    // never run. Never fails: any text gives a document with html, head and
    // body elements; a page nested deeper than kMaxNesting gives the empty
    // document.
    static std::shared_ptr<const HtmlTree> Parse(std::string utf8);

    HtmlTree(const HtmlTree&) = delete;
    HtmlTree& operator=(const HtmlTree&) = delete;

    const GumboInternalNode* Document() const;
    // The body (or frameset) element of the page; nullptr when it has none.
    const GumboInternalNode* Body() const;
    // The page's element index, built on first use.
    const HtmlElementIndex& Index() const;

private:
    HtmlTree() = default;

    std::string text_;
    // gumbo's tree lives in the arena and goes with it.
    HtmlArena arena_;
    GumboInternalOutput* output_ = nullptr;
    mutable std::once_flag indexOnce_;
    mutable std::unique_ptr<HtmlElementIndex> index_;
};

}  // namespace tovanu
