// The elements of one parsed page in document order, for fast queries.
//
// Built once per page. A query scans a contiguous range of the array instead
// of walking gumbo's tree, and a selector that requires an exact attribute
// value (an id, [name='x']) looks its candidates up in a table of that
// attribute's values, built the first time the attribute is asked for.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct GumboInternalNode;

namespace tovanu {

class HtmlElementIndex {
public:
    // Indexes every element below `document` (template content excluded).
    explicit HtmlElementIndex(const GumboInternalNode* document);

    const std::vector<const GumboInternalNode*>& Elements() const { return elements_; }
    // The positions [first, last) in Elements() of the elements below
    // `node`; empty for a node that holds no elements.
    std::pair<std::size_t, std::size_t> RangeBelow(const GumboInternalNode* node) const;
    // The ascending positions of the elements whose attribute `name` (ASCII
    // case ignored) has exactly the UTF-8 value `value`.
    const std::vector<std::uint32_t>& WithAttribute(std::string_view name,
                                                    std::string_view value) const;

private:
    using ValueTable = std::unordered_map<std::string, std::vector<std::uint32_t>>;

    std::vector<const GumboInternalNode*> elements_;
    // Per element: the position just past its last descendant element.
    std::vector<std::uint32_t> subtreeEnd_;
    const GumboInternalNode* document_;

    mutable std::mutex mutex_;
    // Lower-case attribute name -> value -> positions. Entries are only
    // added, so references into them stay valid.
    mutable std::unordered_map<std::string, ValueTable> byAttribute_;
};

}  // namespace tovanu
