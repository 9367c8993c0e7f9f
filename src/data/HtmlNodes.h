// Read-only helpers over gumbo's nodes, shared by the HTML classes of this
// folder. Text in and out is UTF-8, as gumbo holds it.
//
// Every walk here is iterative, so a deeply nested page cannot exhaust the
// call stack.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

namespace tovanu::htmlnodes {

// An element node, template elements included.
bool IsElement(const GumboNode* node);

// The child nodes the DOM shows: those of an element or a document. A
// template's content is not among its children. nullptr when there are none.
const GumboVector* DomChildren(const GumboNode* node);

// Calls visit(node) for every node below `root` (not `root` itself) in
// document order, until it returns false. Does not enter template content.
template <class Visit>
void ForEachDescendant(const GumboNode* root, Visit&& visit) {
    struct Frame {
        const GumboVector* children;
        unsigned next;
    };
    std::vector<Frame> stack;
    if (const GumboVector* children = DomChildren(root)) stack.push_back({children, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children->length) {
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(top.children->data[top.next++]);
        if (!visit(node)) return;
        if (const GumboVector* children = DomChildren(node)) stack.push_back({children, 0});
    }
}

// The element's local name in lower case ("div", "my-widget"), with SVG's
// mixed-case names restored ("foreignObject"). "" for other nodes.
std::string LocalName(const GumboNode* node);
// The DOM tagName: upper case for HTML elements, the local name otherwise.
std::string TagName(const GumboNode* node);

// Whether the attribute's qualified name ("href", "xlink:href") equals
// `name`, ignoring ASCII case.
bool AttributeNameIs(const GumboAttribute& attribute, std::string_view name);
// The element's attribute of that name (ASCII case ignored), or nullptr.
const GumboAttribute* FindAttribute(const GumboNode* node, std::string_view name);
// Whether the whitespace-separated list holds `name` (exact comparison).
bool TokenListContains(std::string_view list, std::string_view name);

// HTML serialisation of an element: with its own tags, or only its
// children. A document gives its doctype and children for both; text and
// comment nodes give "".
std::string OuterHtml(const GumboNode* node);
std::string InnerHtml(const GumboNode* node);

// DOM textContent: the text of every text node below an element, the data of
// a text or comment node, "" for a document.
std::string TextContent(const GumboNode* node);
// An approximation of the rendered text of an element (DOM innerText): see
// the definition for what is rendered and how lines are broken.
std::string InnerText(const GumboNode* node);
// The DOM document.title: the first title element's text, with whitespace
// stripped and collapsed.
std::string DocumentTitle(const GumboNode* document);

}  // namespace tovanu::htmlnodes
