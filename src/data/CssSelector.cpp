/*
 * Parses a selector list into alternatives and tests gumbo elements against them. The constructor
 * goes down from the list to complex selectors, compounds and attribute tests; these parsers share
 * one position, which each moves past what it has read. A failure at any level leaves the
 * alternatives empty, which is what marks the selector invalid. Matching starts at the last
 * compound, on the node itself, and climbs through the parents for the compounds to its left.
 */
#include "data/CssSelector.h"

#include <gumbo.h>

#include <algorithm>
#include <optional>

#include "data/HtmlNodes.h"
#include "data/Text.h"

namespace tovanu {

namespace {

bool IsCssWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only for characters that IsHexDigit accepts; anything else would give a meaningless number.
// Example: 'F' folds to 'f' and gives 5 + 10 = 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return text::FoldAscii(c) - 'a' + 10;
}

// Every byte from 0x80 up counts as a name character, so UTF-8 sequences pass through identifiers
// byte by byte without being decoded.
bool IsNameStart(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || byte >= 0x80;
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-';
}

// A backslash that ends the text or stands before a line break is no escape, so ReadEscape can
// rely on a character after the backslash.
bool StartsEscape(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && text[pos] == '\\' && text[pos + 1] != '\n' &&
           text[pos + 1] != '\r' && text[pos + 1] != '\f';
}

void AppendUtf8(std::string& out, unsigned long codePoint) {
    // Zero, surrogates and values above 0x10FFFF have no valid UTF-8 form here and become U+FFFD.
    if (codePoint == 0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
        codePoint = 0xFFFD;
    }
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // Example: U+4E2D splits into 4, 0x38 and 0x2D and is written as E4 B8 AD.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Reads the escape at text[pos] (a backslash that StartsEscape accepted).
void ReadEscape(std::string_view text, std::size_t& pos, std::string& out) {
    ++pos;
    // A character that is not a hex digit stands for itself. Of a multi-byte character only the
    // first byte is taken here; the caller's loop copies the rest as ordinary bytes.
    if (!IsHexDigit(text[pos])) {
        out += text[pos++];
        return;
    }
    unsigned long codePoint = 0;
    // At most six digits are read, so the value stays within 0xFFFFFF and cannot overflow.
    for (int digits = 0; digits < 6 && pos < text.size() && IsHexDigit(text[pos]); ++digits) {
        codePoint = codePoint * 16 + HexValue(text[pos++]);
    }
    // One whitespace character ends the escape and belongs to it: "\31 23" reads as "123", while
    // "\3123" is the single character U+3123.
    if (pos < text.size() && IsCssWhitespace(text[pos])) ++pos;
    AppendUtf8(out, codePoint);
}

// A CSS identifier at `pos`, escapes resolved; nullopt when there is none.
std::optional<std::string> ReadIdentifier(std::string_view text, std::size_t& pos) {
    // Looks ahead with a copy, so `pos` stays put when there is no identifier; ParseCompound
    // relies on this for a compound without a tag name. "-a" and "--a" are identifiers, "-" and
    // "-1" are not.
    std::size_t start = pos;
    if (start < text.size() && text[start] == '-') ++start;
    const bool starts = start < text.size() && (IsNameStart(text[start]) || text[start] == '-' ||
                                                StartsEscape(text, start));
    if (!starts) return std::nullopt;
    std::string out;
    while (pos < text.size()) {
        if (StartsEscape(text, pos)) {
            ReadEscape(text, pos, out);
        } else if (IsNameChar(text[pos])) {
            out += text[pos++];
        } else {
            break;
        }
    }
    return out;
}

// A quoted string at `pos` (on its opening quote); nullopt when it is not
// closed on the same line.
std::optional<std::string> ReadString(std::string_view text, std::size_t& pos) {
    // On success `pos` ends up behind the closing quote. After a failure its place has no meaning,
    // since the whole selector is given up.
    const char quote = text[pos++];
    std::string out;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == quote) {
            ++pos;
            return out;
        }
        if (c == '\n' || c == '\r' || c == '\f') return std::nullopt;
        if (c == '\\') {
            if (pos + 1 >= text.size()) return std::nullopt;
            const char next = text[pos + 1];
            // An escaped line break continues the string and adds nothing to it. CR LF counts as
            // one break, so three characters are skipped with the backslash.
            if (next == '\n' || next == '\f') {
                pos += 2;
            } else if (next == '\r') {
                pos += (pos + 2 < text.size() && text[pos + 2] == '\n') ? 3 : 2;
            } else {
                ReadEscape(text, pos, out);
            }
            continue;
        }
        out += c;
        ++pos;
    }
    return std::nullopt;
}

void SkipWhitespace(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsCssWhitespace(text[pos]))
        ++pos;
}

// The parent of the root element is gumbo's document node, which is no element; nullptr there ends
// every climb.
const GumboNode* ElementParent(const GumboNode* node) {
    const GumboNode* parent = node->parent;
    return htmlnodes::IsElement(parent) ? parent : nullptr;
}

}  // namespace

// Alternatives are collected in a local list and stored only once the whole text has parsed, so
// one bad entry invalidates the list. Empty text and a trailing comma fail too, because
// ParseCompound then finds nothing to read.
CssSelector::CssSelector(std::string_view utf8) {
    std::vector<Complex> alternatives;
    std::size_t pos = 0;
    SkipWhitespace(utf8, pos);
    while (true) {
        Complex complex;
        if (!ParseComplex(utf8, pos, complex)) return;
        alternatives.push_back(std::move(complex));
        if (pos == utf8.size()) break;
        // ParseComplex stops only at the end or at a comma.
        ++pos;
        SkipWhitespace(utf8, pos);
    }
    alternatives_ = std::move(alternatives);
}

bool CssSelector::ParseComplex(std::string_view text, std::size_t& pos, Complex& out) {
    // Each later compound is added together with the combinator before it, which keeps
    // `combinators` exactly one shorter than `compounds`. MatchesComplex indexes both on that
    // basis.
    Compound compound;
    if (!ParseCompound(text, pos, compound)) return false;
    out.compounds.push_back(std::move(compound));
    while (true) {
        // Remembers whether whitespace was skipped, because whitespace alone is the descendant
        // combinator. Trailing whitespace before a comma or the end is no combinator.
        const std::size_t before = pos;
        SkipWhitespace(text, pos);
        if (pos == text.size() || text[pos] == ',') return true;
        Combinator combinator = Combinator::kDescendant;
        if (text[pos] == '>') {
            combinator = Combinator::kChild;
            // Whitespace around ">" has no meaning of its own, so "a>b" and "a > b" parse alike.
            ++pos;
            SkipWhitespace(text, pos);
        } else if (pos == before) {
            // Something touches the compound that is neither whitespace, ">" nor a comma, as the
            // "+" in "a+b". In "a + b" the "+" fails in ParseCompound instead.
            return false;
        }
        Compound next;
        if (!ParseCompound(text, pos, next)) return false;
        out.combinators.push_back(combinator);
        out.compounds.push_back(std::move(next));
    }
}

bool CssSelector::ParseCompound(std::string_view text, std::size_t& pos, Compound& out) {
    const std::size_t start = pos;
    if (pos < text.size() && text[pos] == '*') {
        // "*" leaves `tag` at -1, just as a compound without a type selector does.
        ++pos;
    } else if (auto name = ReadIdentifier(text, pos)) {
        out.tagName = text::ToLowerAscii(*name);
        // Names that gumbo does not know all get GUMBO_TAG_UNKNOWN; `tagName` then tells them
        // apart in MatchesCompound.
        out.tag = gumbo_tagn_enum(out.tagName.c_str(), static_cast<unsigned>(out.tagName.size()));
    }
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '#' || c == '.') {
            ++pos;
            // The name must be an identifier, so "#1a" makes the selector invalid.
            auto name = ReadIdentifier(text, pos);
            if (!name) return false;
            (c == '#' ? out.ids : out.classes).push_back(std::move(*name));
        } else if (c == '[') {
            AttributeTest test;
            if (!ParseAttribute(text, pos, test)) return false;
            out.attributes.push_back(std::move(test));
        } else {
            break;
        }
    }
    if (pos < text.size() && (text[pos] == '|' || text[pos] == ':')) return false;
    // A compound must consume something. This rejects "a,,b", a leading ">" and a ">" with nothing
    // after it.
    return pos > start;
}

bool CssSelector::ParseAttribute(std::string_view text, std::size_t& pos, AttributeTest& out) {
    // Called with `pos` on the opening bracket; on success `pos` is behind the closing one.
    ++pos;  // [
    SkipWhitespace(text, pos);
    auto name = ReadIdentifier(text, pos);
    if (!name) return false;
    out.name = text::ToLowerAscii(*name);
    SkipWhitespace(text, pos);
    if (pos >= text.size()) return false;
    if (text[pos] == ']') {
        ++pos;
        out.op = AttributeOperator::kExists;
        return true;
    }
    if (text[pos] == '=') {
        out.op = AttributeOperator::kEquals;
        ++pos;
    } else {
        // The remaining operators are two characters long and end in "=". A namespace bar as in
        // [x|a] fails here, since no "=" follows it.
        if (pos + 1 >= text.size() || text[pos + 1] != '=') return false;
        switch (text[pos]) {
            case '~':
                out.op = AttributeOperator::kIncludes;
                break;
            case '|':
                out.op = AttributeOperator::kDashMatch;
                break;
            case '^':
                out.op = AttributeOperator::kPrefix;
                break;
            case '$':
                out.op = AttributeOperator::kSuffix;
                break;
            case '*':
                out.op = AttributeOperator::kContains;
                break;
            default:
                return false;
        }
        pos += 2;
    }
    SkipWhitespace(text, pos);
    if (pos >= text.size()) return false;
    // An unquoted value must be an identifier: [a=5] is invalid, [a="5"] is fine.
    auto value =
        (text[pos] == '\'' || text[pos] == '"') ? ReadString(text, pos) : ReadIdentifier(text, pos);
    if (!value) return false;
    out.value = std::move(*value);
    SkipWhitespace(text, pos);
    if (pos >= text.size() || text[pos] != ']') return false;
    ++pos;
    return true;
}

bool CssSelector::Matches(const GumboNode* node) const {
    if (!htmlnodes::IsElement(node)) return false;
    for (const Complex& complex : alternatives_) {
        if (MatchesComplex(complex, node)) return true;
    }
    return false;
}

// The keys only narrow the search: a node found by one still has to pass Matches, as the rest of
// the selector is not in the key. Example: "div#a, [name=b]" gives the keys id=a and name=b. For
// "#a .b" there is none, because only the last compound describes the node itself.
std::optional<std::vector<CssSelector::AttributeKey>> CssSelector::IndexKeys() const {
    std::vector<AttributeKey> keys;
    for (const Complex& complex : alternatives_) {
        const Compound& last = complex.compounds.back();
        // All ids of a compound must match, so the first is enough as a key.
        if (!last.ids.empty()) {
            keys.push_back({"id", last.ids.front()});
            continue;
        }
        const auto test =
            std::find_if(last.attributes.begin(), last.attributes.end(),
                         [](const AttributeTest& t) { return t.op == AttributeOperator::kEquals; });
        // One alternative without a key spoils the lookup for the whole list, since its matches
        // would be missed.
        if (test == last.attributes.end()) return std::nullopt;
        keys.push_back({test->name, test->value});
    }
    // Without alternatives there is nothing to look up, so an invalid selector gives nullopt
    // rather than an empty list.
    if (keys.empty()) return std::nullopt;
    return keys;
}

// Matches right to left. For a descendant combinator the nearest matching
// ancestor is taken first; when a child chain further left then fails, the
// search resumes above the most recent such choice. Older choices never need
// revisiting: a nearer match leaves every ancestor of a farther one open.
bool CssSelector::MatchesComplex(const Complex& complex, const GumboNode* node) {
    // `i` is the compound that `current` has matched; the loop looks for compound i - 1 above it.
    // Example: "a > b c" on a c inside b inside x inside an outer b, whose parent is a. The inner
    // b is chosen first, but its parent x is not a. The search resumes above the inner b, takes
    // the outer b, finds a as its parent and succeeds.
    std::size_t i = complex.compounds.size() - 1;
    if (!MatchesCompound(complex.compounds[i], node)) return false;
    const GumboNode* current = node;
    std::size_t retryIndex = 0;  // 0: no descendant choice to revisit
    const GumboNode* retryNode = nullptr;
    while (i > 0) {
        if (complex.combinators[i - 1] == Combinator::kChild) {
            const GumboNode* parent = ElementParent(current);
            if (parent != nullptr && MatchesCompound(complex.compounds[i - 1], parent)) {
                current = parent;
                --i;
                continue;
            }
            if (retryIndex == 0) return false;
            // Going back to the recorded index makes combinators[i - 1] the descendant combinator
            // of that choice, so control falls into the ancestor search below, which starts above
            // the rejected ancestor.
            i = retryIndex;
            current = retryNode;
        }
        const Compound& wanted = complex.compounds[i - 1];
        const GumboNode* ancestor = ElementParent(current);
        while (ancestor != nullptr && !MatchesCompound(wanted, ancestor)) {
            ancestor = ElementParent(ancestor);
        }
        // No ancestor is left for this compound, and an older choice could only offer fewer, so
        // the match fails for good.
        if (ancestor == nullptr) return false;
        // The index is stored before it is lowered, so that a retry looks for the same compound
        // again.
        retryIndex = i;
        retryNode = ancestor;
        current = ancestor;
        --i;
    }
    return true;
}

bool CssSelector::MatchesCompound(const Compound& compound, const GumboNode* node) {
    // Reads the element member of gumbo's union, so the node must be an element. Matches and
    // ElementParent ensure that.
    const GumboElement& element = node->v.element;
    if (compound.tag >= 0) {
        if (element.tag != static_cast<GumboTag>(compound.tag)) return false;
        if (compound.tag == GUMBO_TAG_UNKNOWN &&
            !text::EqualsIgnoreCase(htmlnodes::LocalName(node), compound.tagName)) {
            return false;
        }
    }
    // Every id is tested against the same attribute, so "#a#b" matches nothing.
    for (const std::string& id : compound.ids) {
        const GumboAttribute* attribute = htmlnodes::FindAttribute(node, "id");
        if (attribute == nullptr || id != attribute->value) return false;
    }
    for (const std::string& name : compound.classes) {
        const GumboAttribute* attribute = htmlnodes::FindAttribute(node, "class");
        if (attribute == nullptr || !htmlnodes::TokenListContains(attribute->value, name)) {
            return false;
        }
    }
    for (const AttributeTest& test : compound.attributes) {
        const GumboAttribute* attribute = htmlnodes::FindAttribute(node, test.name);
        if (attribute == nullptr) return false;
        const std::string_view value(attribute->value);
        const std::string_view wanted(test.value);
        bool matches = true;
        switch (test.op) {
            case AttributeOperator::kExists:
                break;
            case AttributeOperator::kEquals:
                matches = value == wanted;
                break;
            case AttributeOperator::kIncludes:
                matches = htmlnodes::TokenListContains(value, wanted);
                break;
            case AttributeOperator::kDashMatch:
                // For the wanted value "en" this accepts "en" and "en-US" but not "english". The
                // size test comes first and keeps the index inside the value.
                matches =
                    value == wanted || (value.size() > wanted.size() && value.starts_with(wanted) &&
                                        value[wanted.size()] == '-');
                break;
            case AttributeOperator::kPrefix:
                // Every string starts with, ends with and contains the empty string, so without
                // this test [a^=""] would match any element that has the attribute. The next two
                // operators need the same guard.
                matches = !wanted.empty() && value.starts_with(wanted);
                break;
            case AttributeOperator::kSuffix:
                matches = !wanted.empty() && value.ends_with(wanted);
                break;
            case AttributeOperator::kContains:
                matches = !wanted.empty() && value.find(wanted) != std::string_view::npos;
                break;
        }
        if (!matches) return false;
    }
    return true;
}

}  // namespace tovanu
