// HtmlDocument over arbitrary pages and selectors: no crash, no leak, and the
// query results agree with each other.
//
// Input: the selector on the first line, the page (GBK) after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/HtmlDocument.h"

namespace {

// Uses abort rather than assert, so a broken invariant stops the run as a crash even when NDEBUG
// is defined.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Reads every kind of property, so each serialiser and walker runs.
std::size_t Touch(const tovanu::HtmlDocument& node) {
    // Adding up the sizes gives each getter's result a use. Only the calls matter, not the total,
    // and they must also work on an empty node, since the fuzzer passes whatever the page yields.
    return node.GetAttribute("value").size() + node.GetAttribute("name").size() +
           node.GetOuterHtml().size() + node.GetInnerHtml().size() + node.GetInnerText().size() +
           node.GetTextContent().size() + node.GetTagName().size() + node.GetTitle().size() +
           node.GetHref().size() + static_cast<std::size_t>(node.GetNodeType());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    // Without a newline, find gives npos and substr takes the whole input: "div" alone is the
    // selector "div" over an empty page, while "div\n<p>" splits into "div" and "<p>".
    const std::string_view selector = input.substr(0, newline);
    const std::string_view html =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    tovanu::HtmlDocument page;
    // Load has to succeed for every input, the empty page included.
    Check(page.Load(html));
    const tovanu::HtmlElementList all = page.QuerySelectorAll(selector);
    const int length = all.GetLength();
    // Items count from 1, so with three matches 4 and 0 both lie outside the list and must give an
    // empty node.
    Check(all.GetItem(length + 1).IsEmpty());
    Check(all.GetItem(0).IsEmpty());
    const tovanu::HtmlDocument first = page.QuerySelector(selector);
    Check(first.IsEmpty() == (length == 0));
    std::size_t sink = Touch(page) + Touch(page.GetBody());
    if (length > 0) {
        Check(all.GetItem(1).GetOuterHtml() == first.GetOuterHtml());
        sink += Touch(first) + Touch(first.GetParent());
        const tovanu::HtmlElementList within = first.QuerySelectorAllWithin(selector);
        if (within.GetLength() > 0) sink += Touch(within.GetItem(within.GetLength()));
        const tovanu::HtmlElementList children = first.GetChildNodes();
        // At most four children are read, which bounds the work on pages with very many siblings.
        for (int i = 1; i <= children.GetLength() && i <= 4; ++i)
            sink += Touch(children.Item(i));
        sink += static_cast<std::size_t>(first.QuerySelectorAll("*").GetLength());
    }
    sink += static_cast<std::size_t>(page.GetAll().GetLength());
    sink += static_cast<std::size_t>(page.GetElementsByClassName(selector).GetLength());
    sink += static_cast<std::size_t>(page.GetElementsByTagName(selector).GetLength());
    sink += Touch(page.GetElementById(selector));
    // The volatile store makes the sum observable, so the calls feeding it cannot be dropped as
    // unused.
    volatile std::size_t keep = sink;
    (void)keep;
    return 0;
}
