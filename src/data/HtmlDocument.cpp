/*
 * Answers DOM-style queries on a page parsed by gumbo, converting GBK arguments to UTF-8 on the
 * way in and results back to GBK on the way out. A wrapper pairs a raw node pointer with a share
 * of the tree that owns the node. Selector queries go through SelectElements and the tree's
 * element index, while lookups by id, name, class and tag walk the subtree with CollectElements.
 * Both helpers return raw pointers, which are joined with their tree again before they reach the
 * caller.
 */
#include "data/HtmlDocument.h"

#include <gumbo.h>

#include <algorithm>

#include "data/Charset.h"
#include "data/CssSelector.h"
#include "data/HtmlElementIndex.h"
#include "data/HtmlNodes.h"
#include "data/HtmlTree.h"
#include "data/Text.h"

namespace tovanu {

namespace {

// The elements below `root` that `accept` takes, in document order; stops
// after the first when `firstOnly`.
template <class Accept>
std::vector<const GumboNode*> CollectElements(const GumboNode* root, Accept&& accept,
                                              bool firstOnly = false) {
    std::vector<const GumboNode*> found;
    if (root == nullptr) return found;
    htmlnodes::ForEachDescendant(root, [&](const GumboNode* node) {
        if (htmlnodes::IsElement(node) && accept(node)) {
            found.push_back(node);
            if (firstOnly) return false;
        }
        return true;
    });
    return found;
}

// The elements below `root` that `selectorGbk` matches, in document order.
std::vector<const GumboNode*> SelectElements(const HtmlTree& tree, const GumboNode* root,
                                             std::string_view selectorGbk, bool firstOnly) {
    std::vector<const GumboNode*> found;
    const CssSelector selector(charset::GbkToUtf8(selectorGbk));
    if (!selector.IsValid()) return found;
    const HtmlElementIndex& index = tree.Index();
    const auto& elements = index.Elements();
    // Positions count elements in document order, and [first, last) covers those below `root`.
    // Only the candidates are limited to this range; the matcher gets the element itself, so it
    // can still look at ancestors above `root`.
    const auto [first, last] = index.RangeBelow(root);
    // Returns false to end the search, which happens only after a match with `firstOnly`.
    auto consider = [&](std::size_t position) {
        if (!selector.Matches(elements[position])) return true;
        found.push_back(elements[position]);
        return !firstOnly;
    };
    if (const auto keys = selector.IndexKeys()) {
        // Only elements carrying a required attribute value can match.
        std::vector<std::uint32_t> candidates;
        for (const CssSelector::AttributeKey& key : *keys) {
            // The binary searches need each position list in ascending order. With positions 3, 8,
            // 15, 40 and the range [8, 40), the candidates are 8 and 15.
            const auto& positions = index.WithAttribute(key.name, key.value);
            candidates.insert(candidates.end(),
                              std::lower_bound(positions.begin(), positions.end(), first),
                              std::lower_bound(positions.begin(), positions.end(), last));
        }
        // Lists of several keys are appended one after another, so order is lost and an element
        // may occur twice: 5, 9 and 2, 9 become 2, 5, 9. Without this, `firstOnly` could return a
        // later element and full queries could return duplicates. A single list is already in
        // order.
        if (keys->size() > 1) {
            std::sort(candidates.begin(), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        }
        // A key only narrows the choice; each candidate still has to pass the whole selector.
        for (const std::uint32_t position : candidates) {
            if (!consider(position)) break;
        }
    } else {
        for (std::size_t position = first; position < last; ++position) {
            if (!consider(position)) break;
        }
    }
    return found;
}

// The attribute's value as GBK text, "" when absent.
std::string AttributeText(const GumboNode* node, std::string_view nameUtf8) {
    // Callers pass an empty wrapper's null node straight through, so this relies on FindAttribute
    // finding nothing for it.
    const GumboAttribute* attribute = htmlnodes::FindAttribute(node, nameUtf8);
    return attribute == nullptr ? std::string() : charset::Utf8ToGbk(attribute->value);
}

bool IsHtmlElementOf(const GumboNode* node, std::initializer_list<GumboTag> tags) {
    // The tag alone is not enough: an `a` inside an SVG image has the same gumbo tag as an HTML
    // link but another namespace.
    if (!htmlnodes::IsElement(node) || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        return false;
    }
    for (const GumboTag tag : tags) {
        if (node->v.element.tag == tag) return true;
    }
    return false;
}

// Splits at HTML's five white-space characters. Runs of them and those at the ends yield no empty
// tokens, so " a  b " gives "a" and "b".
std::vector<std::string> HtmlTokens(std::string_view list) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    while (i < list.size()) {
        while (i < list.size() && isSpace(list[i]))
            ++i;
        std::size_t end = i;
        while (end < list.size() && !isSpace(list[end]))
            ++end;
        if (end > i) tokens.emplace_back(list.substr(i, end - i));
        i = end;
    }
    return tokens;
}

}  // namespace

HtmlDocument::HtmlDocument() = default;

// A null node drops the tree too, so an empty wrapper keeps no page in memory and a non-null
// `node_` comes with its tree. Callers may therefore pass a node that turns out to be null, as
// GetParent does for a document.
HtmlDocument::HtmlDocument(std::shared_ptr<const HtmlTree> tree, const GumboNode* node)
    : tree_(node == nullptr ? nullptr : std::move(tree)), node_(node) {}

HtmlDocument HtmlDocument::OfTree(std::shared_ptr<const HtmlTree> tree) {
    // Read before the move below, which leaves `tree` empty.
    const GumboNode* document = tree->Document();
    return HtmlDocument(std::move(tree), document);
}

bool HtmlDocument::Load(std::string_view html) {
    *this = OfTree(HtmlTree::Parse(charset::GbkToUtf8(html)));
    return true;
}

bool HtmlDocument::CreateEmpty() {
    *this = OfTree(HtmlTree::Parse(std::string()));
    return true;
}

// Shares the tree as well as copying the pointer, because the node lives only as long as its tree.
void HtmlDocument::Attach(const HtmlDocument& node) {
    tree_ = node.tree_;
    node_ = node.node_;
}

HtmlElementList HtmlDocument::QuerySelectorAll(std::string_view selector) const {
    if (node_ == nullptr) return {};
    return HtmlElementList(tree_, SelectElements(*tree_, node_, selector, false));
}

HtmlElementList HtmlDocument::QuerySelectorAllWithin(std::string_view selector) const {
    if (node_ == nullptr) return {};
    // In the new tree this node lies below the document, so unlike in QuerySelectorAll it can
    // match the selector itself, and its former ancestors cannot satisfy a combinator. The added
    // html and body elements can match too. The results belong to the new tree, so GetParent on
    // them does not lead back to the original page.
    auto tree = HtmlTree::Parse("<html><body>" + htmlnodes::OuterHtml(node_) + "</body></html>");
    auto found = SelectElements(*tree, tree->Document(), selector, false);
    // Moving the shared pointer does not move the nodes, so the raw pointers in `found` stay valid
    // and the list now keeps the new tree alive.
    return HtmlElementList(std::move(tree), std::move(found));
}

HtmlDocument HtmlDocument::QuerySelector(std::string_view selector) const {
    if (node_ == nullptr) return {};
    const auto found = SelectElements(*tree_, node_, selector, true);
    return found.empty() ? HtmlDocument() : HtmlDocument(tree_, found.front());
}

HtmlDocument HtmlDocument::GetElementById(std::string_view id) const {
    // An empty id finds nothing, even if an element carries an empty id attribute.
    if (node_ == nullptr || id.empty()) return {};
    const std::string wanted = charset::GbkToUtf8(id);
    // The comparison is exact, including case; when an id occurs more than once, the first in
    // document order is returned.
    const auto found = CollectElements(
        node_,
        [&wanted](const GumboNode* node) {
            const GumboAttribute* attribute = htmlnodes::FindAttribute(node, "id");
            return attribute != nullptr && wanted == attribute->value;
        },
        true);
    return found.empty() ? HtmlDocument() : HtmlDocument(tree_, found.front());
}

HtmlElementList HtmlDocument::GetElementsByTagName(std::string_view name) const {
    if (node_ == nullptr || name.empty()) return {};
    const std::string wanted = text::ToLowerAscii(charset::GbkToUtf8(name));
    if (wanted == "*") {
        return HtmlElementList(tree_,
                               CollectElements(node_, [](const GumboNode*) { return true; }));
    }
    // Names gumbo knows compare by enum value: "DIV" is lowered to "div" and becomes
    // GUMBO_TAG_DIV. All other names share GUMBO_TAG_UNKNOWN, so for "my-card" the local name is
    // compared as well; otherwise every unknown element would match.
    const GumboTag tag = gumbo_tagn_enum(wanted.c_str(), static_cast<unsigned>(wanted.size()));
    return HtmlElementList(tree_, CollectElements(node_, [&](const GumboNode* node) {
                               return node->v.element.tag == tag &&
                                      (tag != GUMBO_TAG_UNKNOWN ||
                                       text::EqualsIgnoreCase(htmlnodes::LocalName(node), wanted));
                           }));
}

HtmlElementList HtmlDocument::GetElementsByName(std::string_view name) const {
    if (node_ == nullptr) return {};
    // Unlike an id, an empty name is searched for and matches elements whose name attribute is
    // present but empty.
    const std::string wanted = charset::GbkToUtf8(name);
    return HtmlElementList(tree_, CollectElements(node_, [&wanted](const GumboNode* node) {
                               const GumboAttribute* attribute =
                                   htmlnodes::FindAttribute(node, "name");
                               return attribute != nullptr && wanted == attribute->value;
                           }));
}

HtmlElementList HtmlDocument::GetElementsByClassName(std::string_view names) const {
    const std::vector<std::string> wanted = HtmlTokens(charset::GbkToUtf8(names));
    // Names made up only of white space must stop here: with nothing to check, the loop below
    // would accept every element that has a class attribute.
    if (node_ == nullptr || wanted.empty()) return {};
    return HtmlElementList(tree_, CollectElements(node_, [&wanted](const GumboNode* node) {
                               const GumboAttribute* attribute =
                                   htmlnodes::FindAttribute(node, "class");
                               if (attribute == nullptr) return false;
                               // Every wanted class must be present, in any order: "b a" matches
                               // an element with the classes "a x b".
                               for (const std::string& name : wanted) {
                                   if (!htmlnodes::TokenListContains(attribute->value, name)) {
                                       return false;
                                   }
                               }
                               return true;
                           }));
}

HtmlElementList HtmlDocument::GetChildNodes() const {
    std::vector<const GumboNode*> nodes;
    if (const GumboVector* children = htmlnodes::DomChildren(node_)) {
        for (unsigned i = 0; i < children->length; ++i) {
            nodes.push_back(static_cast<const GumboNode*>(children->data[i]));
        }
    }
    // An empty list is returned without the tree, so it does not keep the page alive.
    return nodes.empty() ? HtmlElementList() : HtmlElementList(tree_, std::move(nodes));
}

HtmlElementList HtmlDocument::GetAll() const {
    return GetElementsByTagName("*");
}

HtmlDocument HtmlDocument::GetParent() const {
    if (node_ == nullptr) return {};
    // A document has no parent; its null pointer becomes an empty wrapper in the constructor.
    return HtmlDocument(tree_, node_->parent);
}

HtmlDocument HtmlDocument::GetBody() const {
    if (node_ == nullptr) return {};
    return HtmlDocument(tree_, tree_->Body());
}

HtmlDocument HtmlDocument::NewEmptyNode() const {
    return {};
}

std::string HtmlDocument::GetAttribute(std::string_view name) const {
    return AttributeText(node_, charset::GbkToUtf8(name));
}

bool HtmlDocument::HasAttribute(std::string_view name) const {
    return htmlnodes::FindAttribute(node_, charset::GbkToUtf8(name)) != nullptr;
}

bool HtmlDocument::HasAttributes() const {
    // The type test must come first, because gumbo keeps node data in a union and the attributes
    // are valid only for elements.
    return htmlnodes::IsElement(node_) && node_->v.element.attributes.length > 0;
}

bool HtmlDocument::HasChildNodes() const {
    // Relies on DomChildren giving null, not an empty vector, for a node without children.
    return htmlnodes::DomChildren(node_) != nullptr;
}

int HtmlDocument::GetNodeType() const {
    if (node_ == nullptr) return 0;
    // gumbo has more node types than the DOM: a template counts as an element, and text made only
    // of white space, as in "<b> </b>", counts as text like any other.
    switch (node_->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            return 1;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            return 3;
        case GUMBO_NODE_CDATA:
            return 4;
        case GUMBO_NODE_COMMENT:
            return 8;
        case GUMBO_NODE_DOCUMENT:
            return 9;
    }
    return 0;
}

std::string HtmlDocument::GetTagName() const {
    return charset::Utf8ToGbk(htmlnodes::TagName(node_));
}

std::string HtmlDocument::GetTitle() const {
    // A document node has no attributes, so its title comes from the page; for other nodes the
    // title attribute is read.
    if (node_ != nullptr && node_->type == GUMBO_NODE_DOCUMENT) {
        return charset::Utf8ToGbk(htmlnodes::DocumentTitle(node_));
    }
    return AttributeText(node_, "title");
}

std::string HtmlDocument::GetId() const {
    return AttributeText(node_, "id");
}

std::string HtmlDocument::GetClassName() const {
    return AttributeText(node_, "class");
}

std::string HtmlDocument::GetHref() const {
    // Other elements give "" even when they carry an href attribute; GetAttribute still returns
    // that value.
    if (!IsHtmlElementOf(node_, {GUMBO_TAG_A, GUMBO_TAG_AREA, GUMBO_TAG_LINK, GUMBO_TAG_BASE})) {
        return {};
    }
    return AttributeText(node_, "href");
}

std::string HtmlDocument::GetOuterText() const {
    return GetInnerText();
}

std::string HtmlDocument::GetInnerText() const {
    return charset::Utf8ToGbk(htmlnodes::InnerText(node_));
}

std::string HtmlDocument::GetTextContent() const {
    return charset::Utf8ToGbk(htmlnodes::TextContent(node_));
}

std::string HtmlDocument::GetInnerHtml() const {
    return charset::Utf8ToGbk(htmlnodes::InnerHtml(node_));
}

std::string HtmlDocument::GetOuterHtml() const {
    return charset::Utf8ToGbk(htmlnodes::OuterHtml(node_));
}

}  // namespace tovanu
