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
    // Neither gumbo nor our code recurses on depth: gumbo parsed 65,536
    // nested divs on a 128 KB stack, the tree goes with its arena, and our
    // walks run 4,000 deep on a 128 KB stack (HtmlDocumentDepth tests). What
    // depth costs is time (gumbo 0.10.1, -O2, one core): nested divs parse
    // in 0.012 s at 1,024, 0.053 s at 2,048, 0.20 s at 4,096, 0.71 s at
    // 8,192 and 3.0 s at 16,384; 3 MB of paragraphs under 1,024 / 2,048 /
    // 4,096 divs take 2.8 / 5.2 / 11 s. 4,096 lets misnested formatting
    // (<b><div></b>, two open elements a repeat) parse 2,000 repeats deep
    // and keeps the cost of depth alone under a quarter second.
    static constexpr std::size_t kMaxNesting = 4096;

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
