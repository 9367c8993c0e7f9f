// An HTML page held as text, or one node of it, queried by CSS selector.
//
// A wrapper holds a whole document, one node of a document, or nothing (an
// empty wrapper). It is a value owned by the caller; copies share the parsed
// page, and a wrapper of an element keeps the page alive after the document
// object it came from is gone or has loaded another page.
//
// Text in and out is GBK. Pages are parsed with the HTML5 error recovery of
// browsers and their scripts never run. Nothing here reports an error: an
// empty wrapper answers "" to every text query, 0 to every count and false
// to every test, and a failed query gives an empty list or wrapper.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/HtmlElementList.h"

struct GumboInternalNode;

namespace tovanu {

class HtmlTree;

class HtmlDocument {
public:
    // An empty wrapper.
    HtmlDocument();

    // Parses `html` into a fresh document that becomes this object's node.
    // Always true.
    bool Load(std::string_view html);
    // A fresh, empty document (html, head and body) becomes this object's
    // node. Always true.
    bool CreateEmpty();
    // Wraps the node that `node` wraps.
    void Attach(const HtmlDocument& node);

    // Every element below this node that `selector` matches, in document
    // order. Ancestors above this node count for the combinators, as in the
    // DOM's querySelectorAll.
    HtmlElementList QuerySelectorAll(std::string_view selector) const;
    // Runs `selector` on a fresh parse of "<html><body>" + GetOuterHtml() +
    // "</body></html>", so that only this node's subtree is searched.
    HtmlElementList QuerySelectorAllWithin(std::string_view selector) const;
    // The first match of QuerySelectorAll; an empty wrapper when none.
    HtmlDocument QuerySelector(std::string_view selector) const;
    // The first element below this node whose id is `id`.
    HtmlDocument GetElementById(std::string_view id) const;

    // The elements below this node with that tag name (ASCII case ignored;
    // "*" for all), with that name attribute, or carrying every class of the
    // whitespace-separated `names`.
    HtmlElementList GetElementsByTagName(std::string_view name) const;
    HtmlElementList GetElementsByName(std::string_view name) const;
    HtmlElementList GetElementsByClassName(std::string_view names) const;
    // The child nodes (elements, text and comments).
    HtmlElementList GetChildNodes() const;
    // Every element below this node.
    HtmlElementList GetAll() const;

    // The parent node (the document for the html element).
    HtmlDocument GetParent() const;
    // The body element of the page this node belongs to.
    HtmlDocument GetBody() const;
    // An empty wrapper.
    HtmlDocument NewEmptyNode() const;

    // The attribute's value (name case ignored); "" when it is absent.
    std::string GetAttribute(std::string_view name) const;
    bool HasAttribute(std::string_view name) const;
    bool HasAttributes() const;
    bool HasChildNodes() const;
    // DOM node type: 1 element, 3 text, 4 CDATA section, 8 comment,
    // 9 document; 0 for an empty wrapper.
    int GetNodeType() const;

    // DOM tagName: upper case for HTML elements.
    std::string GetTagName() const;
    // An element's title attribute, or a document's title text.
    std::string GetTitle() const;
    std::string GetId() const;
    std::string GetClassName() const;
    // The href attribute of a, area, link and base elements as written; the
    // page has no address to resolve it against.
    std::string GetHref() const;
    // The rendered text of an element, approximated without style sheets:
    // white space collapsed, blocks on lines of their own separated by CR LF,
    // <br> a line break, table cells separated by tabs, head, script, style
    // and hidden elements left out. GetOuterText reads the same.
    std::string GetOuterText() const;
    std::string GetInnerText() const;
    // The text of every text node below an element, or a text or comment
    // node's own text; "" for a document.
    std::string GetTextContent() const;
    // HTML serialisation of an element's children, or of the element with
    // them. A document gives its doctype and children for both; text and
    // comment nodes give "".
    std::string GetInnerHtml() const;
    std::string GetOuterHtml() const;

    // True for an empty wrapper.
    bool IsEmpty() const { return node_ == nullptr; }

private:
    friend class HtmlElementList;
    HtmlDocument(std::shared_ptr<const HtmlTree> tree, const GumboInternalNode* node);

    // `tree` with its document node, or an empty wrapper.
    static HtmlDocument OfTree(std::shared_ptr<const HtmlTree> tree);

    std::shared_ptr<const HtmlTree> tree_;
    const GumboInternalNode* node_ = nullptr;
};

}  // namespace tovanu
