/*
 * Gives 1-based access to nodes that are stored next to a shared pointer to their tree.
 */
#include "data/HtmlElementList.h"

#include "data/HtmlTree.h"

namespace tovanu {

HtmlElementList::HtmlElementList() = default;

HtmlElementList::HtmlElementList(std::shared_ptr<const HtmlTree> tree,
                                 std::vector<const GumboInternalNode*> nodes)
    : tree_(std::move(tree)), nodes_(std::move(nodes)) {}

HtmlDocument HtmlElementList::GetItem(int index) const {
    // Testing for less than 1 first keeps negatives out of the unsigned cast. With three nodes, 0
    // and 4 give the empty wrapper.
    if (index < 1 || static_cast<std::size_t>(index) > nodes_.size()) return HtmlDocument();
    return HtmlDocument(tree_, nodes_[static_cast<std::size_t>(index) - 1]);
}

HtmlDocument HtmlElementList::Item(int index) const {
    return GetItem(index);
}

int HtmlElementList::GetLength() const {
    return static_cast<int>(nodes_.size());
}

void HtmlElementList::Attach(const HtmlElementList& list) {
    tree_ = list.tree_;
    nodes_ = list.nodes_;
}

}  // namespace tovanu
