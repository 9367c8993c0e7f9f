#include "data/HtmlTree.h"

#include <gumbo.h>

#include "data/HtmlNesting.h"

namespace tovanu {

std::shared_ptr<const HtmlTree> HtmlTree::Parse(std::string utf8) {
    std::shared_ptr<HtmlTree> tree(new HtmlTree());
    // The text moves in first: gumbo keeps pointers into this very buffer.
    // A page nested too deeply for gumbo is no usable page: it reads empty.
    if (HtmlNestingWithin(utf8, kMaxNesting)) tree->text_ = std::move(utf8);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &HtmlArena::GumboAllocate;
    options.deallocator = &HtmlArena::GumboFree;
    options.userdata = &tree->arena_;
    // Parse errors are never read; not recording them saves time on big pages.
    options.max_errors = 0;
    tree->output_ = gumbo_parse_with_options(&options, tree->text_.data(), tree->text_.size());
    return tree;
}

const GumboNode* HtmlTree::Document() const {
    return output_ ? output_->document : nullptr;
}

const HtmlElementIndex& HtmlTree::Index() const {
    std::call_once(indexOnce_, [this] { index_ = std::make_unique<HtmlElementIndex>(Document()); });
    return *index_;
}

const GumboNode* HtmlTree::Body() const {
    if (!output_) return nullptr;
    const GumboNode* root = output_->root;
    if (root == nullptr || root->type != GUMBO_NODE_ELEMENT) return nullptr;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && (child->v.element.tag == GUMBO_TAG_BODY ||
                                                  child->v.element.tag == GUMBO_TAG_FRAMESET)) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace tovanu
