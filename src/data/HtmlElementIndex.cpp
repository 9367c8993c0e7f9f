/*
 * Flattens the page's elements into one array by a pre-order walk and notes where each subtree
 * ends, so the elements below a node form one slice. The constructor alone writes these arrays.
 * The attribute tables are filled later, on first use of a name, and that part runs under the
 * mutex.
 */
#include "data/HtmlElementIndex.h"

#include <gumbo.h>

#include <algorithm>

#include "data/HtmlNodes.h"
#include "data/Text.h"

namespace tovanu {

HtmlElementIndex::HtmlElementIndex(const GumboNode* document) : document_(document) {
    // Pre-order walk that records, when it leaves an element, where its
    // subtree ends.
    struct Frame {
        const GumboVector* children;
        unsigned next;
        std::uint32_t position;  // of the element whose children these are
    };
    std::vector<Frame> stack;
    if (const GumboVector* children = htmlnodes::DomChildren(document)) {
        stack.push_back({children, 0, 0});
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children->length) {
            // The bottom frame belongs to the document; its position 0 is a placeholder, and
            // writing through it would touch the first element's entry or an empty array.
            if (stack.size() > 1)
                subtreeEnd_[top.position] = static_cast<std::uint32_t>(elements_.size());
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(top.children->data[top.next++]);
        if (!htmlnodes::IsElement(node)) continue;
        const auto position = static_cast<std::uint32_t>(elements_.size());
        elements_.push_back(node);
        // Already right for a leaf. With html 0, head 1, body 2, p 3 the ends become 4, 2, 4, 4.
        subtreeEnd_.push_back(position + 1);
        if (const GumboVector* children = htmlnodes::DomChildren(node)) {
            stack.push_back({children, 0, position});
        }
    }
}

std::pair<std::size_t, std::size_t> HtmlElementIndex::RangeBelow(const GumboNode* node) const {
    if (node == document_) return {0, elements_.size()};
    if (!htmlnodes::IsElement(node)) return {0, 0};
    // A linear search by pointer, so the cost grows with the page.
    const auto found = std::find(elements_.begin(), elements_.end(), node);
    if (found == elements_.end()) return {0, 0};
    const auto position = static_cast<std::size_t>(found - elements_.begin());
    return {position + 1, subtreeEnd_[position]};
}

const std::vector<std::uint32_t>& HtmlElementIndex::WithAttribute(std::string_view name,
                                                                  std::string_view value) const {
    static const std::vector<std::uint32_t> kNone;
    const std::string key = text::ToLowerAscii(name);
    // Held while a table is built too, so two threads cannot fill the same one.
    std::lock_guard lock(mutex_);
    auto table = byAttribute_.find(key);
    if (table == byAttribute_.end()) {
        ValueTable values;
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            if (const GumboAttribute* attribute = htmlnodes::FindAttribute(elements_[i], key)) {
                values[attribute->value].push_back(static_cast<std::uint32_t>(i));
            }
        }
        table = byAttribute_.emplace(key, std::move(values)).first;
    }
    const auto positions = table->second.find(std::string(value));
    return positions == table->second.end() ? kNone : positions->second;
}

}  // namespace tovanu
