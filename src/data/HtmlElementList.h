// The nodes a query of an HtmlDocument selected, in document order.
//
// A list is a value owned by the caller. It shares ownership of the parsed
// page, so its nodes stay valid after the document object is gone.
#pragma once

#include <memory>
#include <vector>

struct GumboInternalNode;

namespace tovanu {

class HtmlDocument;
class HtmlTree;

class HtmlElementList {
public:
    // An empty list.
    HtmlElementList();

    // The node at the 1-based `index`, wrapped; an empty wrapper when the
    // index lies outside the list.
    HtmlDocument GetItem(int index = 1) const;
    // The same as GetItem.
    HtmlDocument Item(int index = 1) const;
    // The number of nodes; 0 for an empty list.
    int GetLength() const;
    // Makes this list hold the nodes of `list`.
    void Attach(const HtmlElementList& list);

private:
    friend class HtmlDocument;
    HtmlElementList(std::shared_ptr<const HtmlTree> tree,
                    std::vector<const GumboInternalNode*> nodes);

    std::shared_ptr<const HtmlTree> tree_;
    std::vector<const GumboInternalNode*> nodes_;
};

}  // namespace tovanu

// GetItem returns an HtmlDocument by value, so callers need the full class.
#include "data/HtmlDocument.h"
