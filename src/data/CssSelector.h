// A CSS selector list, parsed once and matched against gumbo elements.
//
// Understood: type selectors and "*", #id, .class, attribute selectors
// ([a], [a=v], [a~=v], [a|=v], [a^=v], [a$=v], [a*=v]; values as identifiers
// or in single or double quotes), compound selectors, the descendant (space)
// and child (>) combinators, and lists separated by commas. Tag and
// attribute names compare ignoring ASCII case; values compare exactly.
// Anything else (pseudo-classes, sibling combinators, namespaces, a syntax
// error) makes the whole selector invalid, and an invalid selector matches
// nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode;

namespace tovanu {

class CssSelector {
public:
    // `utf8` is the selector text in UTF-8, as gumbo's tree holds its text.
    explicit CssSelector(std::string_view utf8);

    bool IsValid() const { return !alternatives_.empty(); }
    // Whether `node` is an element that one of the selectors of the list
    // matches. Ancestors anywhere above it count for the combinators.
    bool Matches(const GumboInternalNode* node) const;

    // An attribute value that a match must carry exactly.
    struct AttributeKey {
        std::string name;  // lower case
        std::string value;
    };
    // One key per selector of the list, taken from its last compound (an id
    // or an [a=v] test), so that candidates can be looked up instead of
    // scanned. nullopt when a selector of the list has no such key.
    std::optional<std::vector<AttributeKey>> IndexKeys() const;

private:
    enum class AttributeOperator {
        kExists,
        kEquals,
        kIncludes,
        kDashMatch,
        kPrefix,
        kSuffix,
        kContains
    };
    struct AttributeTest {
        std::string name;
        AttributeOperator op = AttributeOperator::kExists;
        std::string value;
    };
    struct Compound {
        // -1: any element; otherwise a GumboTag, and for GUMBO_TAG_UNKNOWN
        // the lower-case name in `tagName`.
        int tag = -1;
        std::string tagName;
        std::vector<std::string> ids;
        std::vector<std::string> classes;
        std::vector<AttributeTest> attributes;
    };
    enum class Combinator { kDescendant, kChild };
    struct Complex {
        std::vector<Compound> compounds;
        // combinators[i] stands between compounds[i] and compounds[i + 1].
        std::vector<Combinator> combinators;
    };

    static bool ParseComplex(std::string_view text, std::size_t& pos, Complex& out);
    static bool ParseCompound(std::string_view text, std::size_t& pos, Compound& out);
    static bool ParseAttribute(std::string_view text, std::size_t& pos, AttributeTest& out);
    static bool MatchesComplex(const Complex& complex, const GumboInternalNode* node);
    static bool MatchesCompound(const Compound& compound, const GumboInternalNode* node);

    std::vector<Complex> alternatives_;
};

}  // namespace tovanu
