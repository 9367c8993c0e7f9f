#include "data/HtmlNesting.h"

#include <gumbo.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace tovanu {

namespace {

bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsOneOf(GumboTag tag, std::initializer_list<GumboTag> tags) {
    for (const GumboTag t : tags) {
        if (t == tag) return true;
    }
    return false;
}

bool IsVoid(GumboTag tag) {
    return IsOneOf(tag, {GUMBO_TAG_AREA,  GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
                         GUMBO_TAG_BR,    GUMBO_TAG_COL,  GUMBO_TAG_EMBED,    GUMBO_TAG_FRAME,
                         GUMBO_TAG_HR,    GUMBO_TAG_IMG,  GUMBO_TAG_INPUT,    GUMBO_TAG_KEYGEN,
                         GUMBO_TAG_LINK,  GUMBO_TAG_META, GUMBO_TAG_PARAM,    GUMBO_TAG_SOURCE,
                         GUMBO_TAG_TRACK, GUMBO_TAG_WBR,  GUMBO_TAG_IMAGE,    GUMBO_TAG_ISINDEX});
}

// Elements whose content is text up to their own end tag.
bool IsRawText(GumboTag tag) {
    return IsOneOf(tag, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE,
                         GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES});
}

bool IsFormatting(GumboTag tag) {
    return IsOneOf(tag, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM,
                         GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL,
                         GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

// Start tags that close a p left open before them.
bool ClosesParagraph(GumboTag tag) {
    return IsOneOf(tag,
                   {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,    GUMBO_TAG_BLOCKQUOTE,
                    GUMBO_TAG_DIV,     GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGURE,
                    GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,    GUMBO_TAG_H1,       GUMBO_TAG_H2,
                    GUMBO_TAG_H3,      GUMBO_TAG_H4,      GUMBO_TAG_H5,       GUMBO_TAG_H6,
                    GUMBO_TAG_HEADER,  GUMBO_TAG_MAIN,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,
                    GUMBO_TAG_P,       GUMBO_TAG_PRE,     GUMBO_TAG_SECTION,  GUMBO_TAG_TABLE,
                    GUMBO_TAG_UL,      GUMBO_TAG_LI,      GUMBO_TAG_DD,       GUMBO_TAG_DT});
}

// Open elements that the start tag `tag` closes when they are innermost.
bool ClosedBy(GumboTag tag, GumboTag open) {
    switch (tag) {
        case GUMBO_TAG_LI:
            return open == GUMBO_TAG_LI || open == GUMBO_TAG_P;
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
            return IsOneOf(open, {GUMBO_TAG_DT, GUMBO_TAG_DD, GUMBO_TAG_P});
        case GUMBO_TAG_OPTION:
            return open == GUMBO_TAG_OPTION;
        case GUMBO_TAG_OPTGROUP:
            return open == GUMBO_TAG_OPTION || open == GUMBO_TAG_OPTGROUP;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return open == GUMBO_TAG_TD || open == GUMBO_TAG_TH;
        case GUMBO_TAG_TR:
            return IsOneOf(open, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_TR});
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            return IsOneOf(open, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_TR, GUMBO_TAG_TBODY,
                                  GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RT:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RTC:
            return IsOneOf(open, {GUMBO_TAG_RB, GUMBO_TAG_RT, GUMBO_TAG_RP, GUMBO_TAG_RTC});
        default:
            return open == GUMBO_TAG_P && ClosesParagraph(tag);
    }
}

// Elements that bound the default scope (html is never on our stack).
bool BoundsScope(GumboTag tag) {
    return IsOneOf(tag, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE, GUMBO_TAG_TD,
                         GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE,
                         GUMBO_TAG_SVG, GUMBO_TAG_MATH});
}

// Elements that put a marker in the list of active formatting elements.
bool MarksFormatting(GumboTag tag) {
    return IsOneOf(tag, {GUMBO_TAG_APPLET, GUMBO_TAG_OBJECT, GUMBO_TAG_MARQUEE, GUMBO_TAG_TEMPLATE,
                         GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION});
}

// Index + 1 of the innermost open `tag` not behind an element for which
// `bounds` holds; 0 when there is none.
std::size_t OpenIn(const std::vector<GumboTag>& open, GumboTag tag, bool (*bounds)(GumboTag)) {
    for (std::size_t i = open.size(); i > 0; --i) {
        if (open[i - 1] == tag) return i;
        if (bounds(open[i - 1])) return 0;
    }
    return 0;
}

bool Contains(const std::vector<GumboTag>& open, GumboTag tag) {
    for (const GumboTag t : open) {
        if (t == tag) return true;
    }
    return false;
}

// Position just past the first `what` at or after `from` (ASCII case
// ignored in `what`, which is lower case); the text's size when absent.
std::size_t SkipPast(std::string_view text, std::size_t from, std::string_view what) {
    while (from < text.size()) {
        const void* found = std::memchr(text.data() + from, what[0], text.size() - from);
        if (found == nullptr) break;
        std::size_t at = static_cast<const char*>(found) - text.data();
        std::size_t i = 1;
        while (i < what.size() && at + i < text.size() &&
               (text[at + i] | (IsAsciiAlpha(text[at + i]) ? 0x20 : 0)) == what[i]) {
            ++i;
        }
        if (i == what.size()) return at + i;
        from = at + 1;
    }
    return text.size();
}

// Position of the ">" that ends a tag whose attributes start at `from`;
// quoted attribute values may hold ">". The text's size when absent.
std::size_t TagEnd(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '>') return at;
        if (c != '=') continue;
        ++at;
        while (at < text.size() && IsTagSpace(text[at]))
            ++at;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const void* close = std::memchr(text.data() + at + 1, text[at], text.size() - at - 1);
            if (close == nullptr) return text.size();
            at = static_cast<const char*>(close) - text.data();
        } else {
            --at;
        }
    }
    return text.size();
}

}  // namespace

bool HtmlNestingWithin(std::string_view utf8, std::size_t limit) {
    std::vector<GumboTag> open;
    std::size_t foreign = 0;  // open svg and math elements
    std::size_t at = 0;
    const std::size_t size = utf8.size();
    while (at < size) {
        const void* lt = std::memchr(utf8.data() + at, '<', size - at);
        if (lt == nullptr) break;
        at = static_cast<const char*>(lt) - utf8.data() + 1;
        if (at >= size) break;
        if (utf8[at] == '!') {
            at = utf8.substr(at, 3) == "!--" ? SkipPast(utf8, at + 3, "-->")
                                             : SkipPast(utf8, at, ">");
            continue;
        }
        if (utf8[at] == '?') {
            at = SkipPast(utf8, at, ">");
            continue;
        }
        const bool endTag = utf8[at] == '/';
        if (endTag) ++at;
        if (at >= size || !IsAsciiAlpha(utf8[at])) continue;
        const std::size_t nameStart = at;
        while (at < size && !IsTagSpace(utf8[at]) && utf8[at] != '/' && utf8[at] != '>')
            ++at;
        const std::string_view name = utf8.substr(nameStart, at - nameStart);
        const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
        const std::size_t end = TagEnd(utf8, at);
        const bool selfClosing = end < size && end > nameStart && utf8[end - 1] == '/';
        at = end + 1;

        if (endTag && tag == GUMBO_TAG_FORM) {
            // Only the form itself is closed; what was opened inside stays open.
            for (std::size_t i = open.size(); i > 0; --i) {
                if (open[i - 1] == GUMBO_TAG_FORM) {
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i - 1));
                    break;
                }
            }
            continue;
        }
        if (endTag) {
            std::size_t match = open.size();
            while (match > 0 && open[match - 1] != tag)
                --match;
            if (match == 0) continue;
            if (IsFormatting(tag)) {
                // Only formatting elements inside it: closed as written.
                // Anything else stays open around a copy of it.
                bool plain = true;
                for (std::size_t i = match; i < open.size() && plain; ++i)
                    plain = IsFormatting(open[i]);
                if (!plain) continue;
            }
            for (std::size_t i = match - 1; i < open.size(); ++i) {
                if (open[i] == GUMBO_TAG_SVG || open[i] == GUMBO_TAG_MATH) --foreign;
            }
            open.resize(match - 1);
            continue;
        }
        if (IsVoid(tag) || (selfClosing && foreign > 0)) continue;
        if (tag == GUMBO_TAG_PLAINTEXT) break;  // the rest is text
        if (IsRawText(tag) && foreign == 0) {
            const std::string closing = "</" + std::string(gumbo_normalized_tagname(tag));
            at = SkipPast(utf8, at, closing);
            continue;
        }
        // A form inside an open form is ignored.
        if (tag == GUMBO_TAG_FORM && foreign == 0 && Contains(open, GUMBO_TAG_FORM) &&
            !Contains(open, GUMBO_TAG_TEMPLATE)) {
            continue;
        }
        if (foreign == 0 && (tag == GUMBO_TAG_A || tag == GUMBO_TAG_NOBR)) {
            // An a still in the list of active formatting elements (a nobr
            // in scope) is closed by the adoption agency: it leaves the
            // stack, and the formatting elements opened inside it are
            // opened again, so only it goes.
            const std::size_t match =
                OpenIn(open, tag, tag == GUMBO_TAG_A ? &MarksFormatting : &BoundsScope);
            if (match > 0) open.erase(open.begin() + static_cast<std::ptrdiff_t>(match - 1));
        }
        if (foreign == 0 && tag == GUMBO_TAG_BUTTON) {
            // A button in scope is closed with everything inside it, but the
            // formatting elements in it are opened again in the new button.
            const std::size_t match = OpenIn(open, tag, &BoundsScope);
            if (match > 0) {
                std::vector<GumboTag> reopened;
                for (std::size_t i = match; i < open.size(); ++i) {
                    if (IsFormatting(open[i])) reopened.push_back(open[i]);
                }
                open.resize(match - 1);
                open.insert(open.end(), reopened.begin(), reopened.end());
            }
        }
        while (!open.empty() && ClosedBy(tag, open.back())) {
            open.pop_back();
        }
        if (tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) ++foreign;
        open.push_back(tag);
        if (open.size() > limit) return false;
    }
    return true;
}

}  // namespace tovanu
