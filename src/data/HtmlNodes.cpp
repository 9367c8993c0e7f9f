/*
 * Reads gumbo's parse tree and turns parts of it into strings: names, attribute lookups,
 * serialised HTML, plain text and text laid out roughly as rendered. Serialising and rendering
 * both walk the tree with an explicit stack, so deep nesting uses heap and not call stack.
 * Serialising goes through AllChildren, which enters templates, while rendering goes through
 * DomChildren, which does not. Most decisions about an element first ask for the HTML namespace,
 * because SVG and MathML elements can carry the same tag value.
 */
#include "data/HtmlNodes.h"

#include <algorithm>

#include "data/Text.h"

namespace tovanu::htmlnodes {

namespace {

// These are the five characters HTML counts as white space; a no-break space is not among them and
// is kept as content.
bool IsHtmlWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// IsElement rejects null, so the helpers that start with this test accept a null node as well.
bool IsHtml(const GumboNode* node) {
    return IsElement(node) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool IsHtmlTag(const GumboNode* node, GumboTag tag) {
    return IsHtml(node) && node->v.element.tag == tag;
}

// Elements that can have no content and therefore get no end tag when written out.
bool IsVoidElement(const GumboNode* node) {
    if (!IsHtml(node)) return false;
    switch (node->v.element.tag) {
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_WBR:
            return true;
        default:
            return false;
    }
}

// Elements whose text is written out as it stands, without escaping.
bool HoldsRawText(const GumboNode* node) {
    // A style or script inside SVG is not in the HTML namespace, so its text is escaped. A null
    // parent counts as not raw.
    if (!IsHtml(node)) return false;
    switch (node->v.element.tag) {
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_PLAINTEXT:
            return true;
        default:
            return false;
    }
}

// gumbo stores a namespaced attribute under its local name, such as href for xlink:href, so the
// prefix has to be put back for output and for comparing names.
std::string_view AttributePrefix(const GumboAttribute& attribute) {
    switch (attribute.attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK:
            return "xlink:";
        case GUMBO_ATTR_NAMESPACE_XML:
            return "xml:";
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            // A plain xmlns is in this namespace too and must not turn into xmlns:xmlns.
            return std::string_view(attribute.name) == "xmlns" ? "" : "xmlns:";
        default:
            return "";
    }
}

// Escapes for text (& < > and no-break space) or attribute values (& " and
// no-break space).
void AppendEscaped(std::string& out, std::string_view text, bool attributeMode) {
    // Going byte by byte suits UTF-8: the bytes of a multi-byte character are all 0x80 or above
    // and cannot be mistaken for the ASCII characters tested here.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            // The no-break space is the byte pair C2 A0, so the second byte is skipped as well. A
            // lone C2 at the end of the text is copied unchanged.
            out += "&nbsp;";
            ++i;
        } else if (attributeMode && c == '"') {
            out += "&quot;";
        } else if (!attributeMode && c == '<') {
            out += "&lt;";
        } else if (!attributeMode && c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
}

void AppendStartTag(std::string& out, const GumboNode* element) {
    out += '<';
    out += LocalName(element);
    const GumboVector& attributes = element->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto& attribute = *static_cast<const GumboAttribute*>(attributes.data[i]);
        out += ' ';
        out += AttributePrefix(attribute);
        out += attribute.name;
        out += "=\"";
        // Values are put in double quotes however the page wrote them, which is why attribute mode
        // escapes the double quote and leaves the single one.
        AppendEscaped(out, attribute.value, true);
        out += '"';
    }
    out += '>';
}

// Children for serialisation: a template's content included.
const GumboVector* AllChildren(const GumboNode* node) {
    // A childless document or element gives an empty vector here, not null as DomChildren does.
    // AppendNode counts on that when it reads the length without a check.
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (IsElement(node)) return &node->v.element.children;
    return nullptr;
}

// Writes `node` and its subtree. A document writes its doctype and children.
void AppendNode(std::string& out, const GumboNode* root) {
    struct Frame {
        const GumboNode* node;
        unsigned next;
    };
    std::vector<Frame> stack;
    // Writes the opening part of a node; true when its children follow.
    auto open = [&out](const GumboNode* node) {
        switch (node->type) {
            case GUMBO_NODE_DOCUMENT:
                // Just the doctype's name is written; public and system identifiers are left out.
                if (node->v.document.has_doctype) {
                    out += "<!DOCTYPE ";
                    out += node->v.document.name;
                    out += '>';
                }
                return true;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                AppendStartTag(out, node);
                // False for a void element means it gets no frame, and since end tags are written
                // when a frame is popped, it gets no end tag either.
                return !IsVoidElement(node);
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
                // Whether text is escaped depends on its parent, so a script's text stays raw even
                // when InnerHtml starts the walk at the text node itself.
                if (HoldsRawText(node->parent)) {
                    out += node->v.text.text;
                } else {
                    AppendEscaped(out, node->v.text.text, false);
                }
                return false;
            case GUMBO_NODE_CDATA:
                out += "<![CDATA[";
                out += node->v.text.text;
                out += "]]>";
                return false;
            case GUMBO_NODE_COMMENT:
                out += "<!--";
                out += node->v.text.text;
                out += "-->";
                return false;
        }
        return false;
    };
    if (open(root)) stack.push_back({root, 0});
    while (!stack.empty()) {
        // Fetched again on each round, because push_back may move the frames. The child index is
        // advanced before the push for the same reason.
        Frame& top = stack.back();
        const GumboVector* children = AllChildren(top.node);
        if (top.next < children->length) {
            const auto* child = static_cast<const GumboNode*>(children->data[top.next++]);
            // For a p holding the text x and a br, x and the br are written here without a frame,
            // and the p's end tag follows once next reaches 2.
            if (open(child)) stack.push_back({child, 0});
            continue;
        }
        // A document also has a frame but no tags of its own.
        if (IsElement(top.node)) {
            out += "</";
            out += LocalName(top.node);
            out += '>';
        }
        stack.pop_back();
    }
}

// Elements that take no part in the rendered text.
bool IsUnrendered(const GumboNode* node) {
    // Presence is enough, whatever the value says. The test comes before the one for the
    // namespace, so it hides SVG elements too.
    if (FindAttribute(node, "hidden") != nullptr) return true;
    if (!IsHtml(node)) return false;
    switch (node->v.element.tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_AREA:
            return true;
        default:
            return false;
    }
}

// Line breaks a block element asks for before and after itself; 0 for inline.
int BlockBreaks(const GumboNode* node) {
    if (!IsHtml(node)) return 0;
    switch (node->v.element.tag) {
        case GUMBO_TAG_P:
            // Two line breaks leave one blank line between a paragraph and its neighbour.
            return 2;
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_LEGEND:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_XMP:
            return 1;
        default:
            return 0;
    }
}

// Elements whose white space is kept as written.
bool KeepsWhitespace(const GumboNode* node) {
    if (!IsHtml(node)) return false;
    switch (node->v.element.tag) {
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_XMP:
            return true;
        default:
            return false;
    }
}

bool IsTableCell(const GumboNode* node) {
    return IsHtmlTag(node, GUMBO_TAG_TD) || IsHtmlTag(node, GUMBO_TAG_TH);
}

// Collects rendered text: runs of white space become one space, blocks are
// set apart by CR LF line breaks (the requests of neighbouring blocks
// merge), <br> is a line break of its own and table cells are separated by
// tabs. Breaks and spaces at either end are dropped.
class RenderedText {
public:
    void Text(std::string_view text, bool keepWhitespace) {
        for (const char c : text) {
            if (keepWhitespace) {
                // Flushing inside the loop means an empty text does not release pending breaks.
                Flush();
                if (c == '\n') {
                    out_ += "\r\n";
                } else {
                    out_ += c;
                }
            } else if (IsHtmlWhitespace(c)) {
                // White space is just noted and is written when a visible character follows. That
                // reduces a run to one space and leaves out a trailing one.
                pendingSpace_ = true;
            } else {
                Flush();
                out_ += c;
            }
        }
    }
    // Records a request without writing. The larger request wins instead of the sum: a p (2)
    // followed by a div (1) is set apart by 2 breaks, not 3. An inline element passes 0 and leaves
    // a pending space alone, while a real boundary discards it.
    void BlockBoundary(int breaks) {
        if (breaks == 0) return;
        pendingBreaks_ = std::max(pendingBreaks_, breaks);
        pendingSpace_ = false;
    }
    // Written at once and not left pending, so two in a row give two line breaks where block
    // requests would merge.
    void LineBreak() {
        Flush();
        pendingSpace_ = false;
        out_ += "\r\n";
    }
    // Also written at once, so empty cells keep their column. The flush first puts out the break
    // owed from the previous row.
    void Tab() {
        Flush();
        pendingSpace_ = false;
        out_ += '\t';
    }
    // Whatever is still pending is never written, which is how trailing breaks and spaces
    // disappear. The collector is used up afterwards.
    std::string Take() { return std::move(out_); }

private:
    // Must run before anything is appended to out_. Pending breaks replace a pending space, and at
    // the start of the output both are dropped.
    void Flush() {
        if (pendingBreaks_ > 0) {
            if (!out_.empty()) {
                for (int i = 0; i < pendingBreaks_; ++i)
                    out_ += "\r\n";
            }
            pendingBreaks_ = 0;
            pendingSpace_ = false;
        }
        if (pendingSpace_) {
            // No space is needed at the start of a line or of a table cell.
            if (!out_.empty() && out_.back() != '\n' && out_.back() != '\t') out_ += ' ';
            pendingSpace_ = false;
        }
    }

    std::string out_;
    // Line breaks owed before the next output; 0 when no block boundary is waiting.
    int pendingBreaks_ = 0;
    bool pendingSpace_ = false;
};

void AppendTextNodes(std::string& out, const GumboNode* root) {
    ForEachDescendant(root, [&out](const GumboNode* node) {
        // Comments are left out here although they keep their content in the same v.text member.
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
            node->type == GUMBO_NODE_CDATA) {
            out += node->v.text.text;
        }
        return true;
    });
}

}  // namespace

// gumbo gives template elements their own node type but stores them in v.element as well, so after
// this test v.element may be read for both.
bool IsElement(const GumboNode* node) {
    return node != nullptr &&
           (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE);
}

// Returns either a vector with at least one child or null, so callers need no separate test for an
// empty one. Templates give null, which keeps their content out of walks built on this.
const GumboVector* DomChildren(const GumboNode* node) {
    if (node == nullptr) return nullptr;
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT) children = &node->v.element.children;
    return children != nullptr && children->length > 0 ? children : nullptr;
}

std::string LocalName(const GumboNode* node) {
    if (!IsElement(node)) return {};
    const GumboElement& element = node->v.element;
    std::string name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else {
        // gumbo keeps no name for tags it does not know: take it from the
        // start tag as written, the way the tokenizer reads it.
        std::string_view source(
            element.original_tag.data == nullptr ? "" : element.original_tag.data,
            element.original_tag.length);
        // A source tag My-Widget with attributes gives my-widget: the opening bracket is skipped
        // and copying stops at the first white space, slash or closing bracket.
        std::size_t i = 0;
        if (i < source.size() && source[i] == '<') ++i;
        if (i < source.size() && source[i] == '/') ++i;
        for (; i < source.size(); ++i) {
            const char c = source[i];
            if (IsHtmlWhitespace(c) || c == '/' || c == '>') break;
            if (c == '\0') {
                // The UTF-8 bytes of U+FFFD, which the HTML tokenizer puts in place of a null
                // character in a tag name.
                name += "\xEF\xBF\xBD";
            } else {
                name += text::FoldAscii(c);
            }
        }
    }
    // SVG names are case-sensitive, while the name so far is in lower case. gumbo's table restores
    // forms such as foreignObject and gives null for names that need no change.
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        const GumboStringPiece piece{name.data(), name.size()};
        if (const char* adjusted = gumbo_normalize_svg_tagname(&piece)) name = adjusted;
    }
    return name;
}

// HTML elements answer in upper case, such as DIV, as the DOM does; SVG and MathML names keep
// their case.
std::string TagName(const GumboNode* node) {
    std::string name = LocalName(node);
    return IsHtml(node) ? text::ToUpperAscii(name) : name;
}

// Compares in two pieces, so no joined string is built. For xlink:href the sizes are 6 + 4 = 10.
// The size test has to come first: it ensures that both substr calls start within the name.
bool AttributeNameIs(const GumboAttribute& attribute, std::string_view name) {
    const std::string_view prefix = AttributePrefix(attribute);
    const std::string_view local(attribute.name);
    return name.size() == prefix.size() + local.size() &&
           text::EqualsIgnoreCase(name.substr(0, prefix.size()), prefix) &&
           text::EqualsIgnoreCase(name.substr(prefix.size()), local);
}

// Returns the first match in the element's attribute order, or null, also for a node that is no
// element. The prefix is part of the name, so href does not find xlink:href.
const GumboAttribute* FindAttribute(const GumboNode* node, std::string_view name) {
    if (!IsElement(node)) return nullptr;
    const GumboVector& attributes = node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (AttributeNameIs(*attribute, name)) return attribute;
    }
    return nullptr;
}

// Matches whole tokens with case respected: in a list of big and red, red is found but re and Red
// are not. A name containing white space cannot match.
bool TokenListContains(std::string_view list, std::string_view name) {
    if (name.empty()) return false;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsHtmlWhitespace(list[i]))
            ++i;
        std::size_t end = i;
        while (end < list.size() && !IsHtmlWhitespace(list[end]))
            ++end;
        // The token is empty when the list ends in white space.
        if (end > i && list.substr(i, end - i) == name) return true;
        i = end;
    }
    return false;
}

std::string OuterHtml(const GumboNode* node) {
    std::string out;
    // Other node types, such as text and comments, give an empty string.
    if (IsElement(node) || (node != nullptr && node->type == GUMBO_NODE_DOCUMENT)) {
        AppendNode(out, node);
    }
    return out;
}

std::string InnerHtml(const GumboNode* node) {
    if (node != nullptr && node->type == GUMBO_NODE_DOCUMENT) return OuterHtml(node);
    std::string out;
    if (IsElement(node)) {
        // Uses AllChildren, so a template answers with its content.
        const GumboVector* children = AllChildren(node);
        for (unsigned i = 0; i < children->length; ++i) {
            AppendNode(out, static_cast<const GumboNode*>(children->data[i]));
        }
    }
    return out;
}

std::string TextContent(const GumboNode* node) {
    if (node == nullptr || node->type == GUMBO_NODE_DOCUMENT) return {};
    // The remaining node types, text, white space, CDATA and comments, keep their content in
    // v.text.
    if (!IsElement(node)) return node->v.text.text;
    std::string out;
    AppendTextNodes(out, node);
    return out;
}

std::string InnerText(const GumboNode* root) {
    if (!IsElement(root)) return {};
    // An element that is not rendered answers with its plain text.
    if (IsUnrendered(root)) return TextContent(root);

    RenderedText text;
    struct Frame {
        const GumboNode* node;
        unsigned next;
        // Set once a table cell was met among this node's children, so that a tab goes before each
        // later cell but not before the first.
        bool sawCell;
    };
    std::vector<Frame> stack{{root, 0, false}};
    // A count and not a flag, since such elements can nest, as a textarea in a pre. It goes up
    // when a frame is pushed and down when it is popped; elements around root are not consulted.
    int keepWhitespace = KeepsWhitespace(root) ? 1 : 0;
    text.BlockBoundary(BlockBreaks(root));
    while (!stack.empty()) {
        Frame& top = stack.back();
        const GumboVector* children = DomChildren(top.node);
        if (children == nullptr || top.next == children->length) {
            // The same request as on entry, so the text after a block is set apart too. Childless
            // elements also get a frame and pass through here.
            text.BlockBoundary(BlockBreaks(top.node));
            if (KeepsWhitespace(top.node)) --keepWhitespace;
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children->data[top.next++]);
        switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                text.Text(child->v.text.text, keepWhitespace > 0);
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                // Leaves the switch without pushing a frame, which skips the whole subtree.
                if (IsUnrendered(child)) break;
                if (IsHtmlTag(child, GUMBO_TAG_BR)) {
                    text.LineBreak();
                    break;
                }
                if (IsTableCell(child)) {
                    if (top.sawCell) text.Tab();
                    // Has to happen before the push_back below, which may invalidate top. A row
                    // with cells a, b and c comes out as a, tab, b, tab, c.
                    top.sawCell = true;
                }
                text.BlockBoundary(BlockBreaks(child));
                if (KeepsWhitespace(child)) ++keepWhitespace;
                stack.push_back({child, 0, false});
                break;
            default:
                break;
        }
    }
    return text.Take();
}

std::string DocumentTitle(const GumboNode* document) {
    const GumboNode* title = nullptr;
    ForEachDescendant(document, [&title](const GumboNode* node) {
        // Asking for the HTML namespace keeps the title of an inline SVG image from being taken
        // for the page's.
        if (IsHtmlTag(node, GUMBO_TAG_TITLE)) {
            title = node;
            return false;
        }
        return true;
    });
    if (title == nullptr) return {};
    std::string out;
    bool space = false;
    for (const char c : TextContent(title)) {
        if (IsHtmlWhitespace(c)) {
            // White space before the first character is ignored, and a space is written only when
            // another character follows. The text A, line break, two spaces, B becomes A B.
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

}  // namespace tovanu::htmlnodes
