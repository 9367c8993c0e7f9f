#include "shop/CollectBetween.h"

#include <gtest/gtest.h>

#include "data/Events.h"

namespace tovanu {
namespace {

using Pieces = std::vector<std::string>;

CollectOptions With(void (*set)(CollectOptions&)) {
    CollectOptions options;
    set(options);
    return options;
}

TEST(CollectBetween, FindsEveryPieceWithOverlapsAndOptions) {
    struct Case {
        const char* why;
        std::string text, start, end;
        CollectOptions options;
        Pieces expected;
    } cases[] = {
        {"overlapping pieces", "A1A2;", "A", ";", {}, {"1A2", "2"}},
        {"empty text", "", "A", ";", {}, {}},
        {"last start without end dropped", "<b>x</b><b>y", "<b>", "</b>", {}, {"x"}},
        {"empty piece", "<b></b>", "<b>", "</b>", {}, {""}},
        {"no start", "x;y;", "A", ";", {}, {}},
        {"end must follow the start", ";A", "A", ";", {}, {}},
        {"empty start marker", "abc", "", "c", {}, {}},
        {"empty end marker", "abc", "a", "", {}, {}},
        {"markers overlap", "aaa", "aa", "a", {}, {""}},
        {"case-sensitive by default", "<B>x</b>", "<b>", "</B>", {}, {}},
        {"ignore case",
         "<B>x</b>",
         "<b>",
         "</B>",
         With([](auto& o) { o.ignoreCase = true; }),
         {"x"}},
        {"max length counts the text between markers",
         "[a][abc][ab]",
         "[",
         "]",
         With([](auto& o) {
             o.maxLength = 3;
             o.prefix = "<<";
             o.includeStart = true;
         }),
         {"<<[a", "<<[ab"}},
        {"prefix and suffix",
         "(1)(2)",
         "(",
         ")",
         With([](auto& o) {
             o.prefix = "<";
             o.suffix = ">";
         }),
         {"<1>", "<2>"}},
        {"markers as they occur",
         "X<B>1</b>",
         "<b>",
         "</B>",
         With([](auto& o) {
             o.ignoreCase = true;
             o.includeStart = true;
             o.includeEnd = true;
         }),
         {"<B>1</b>"}},
        {"end marker only", "(1)", "(", ")", With([](auto& o) { o.includeEnd = true; }), {"1)"}},
        {"start position", "A1;A2;", "A", ";", With([](auto& o) { o.startPosition = 2; }), {"2"}},
        {"start position on the marker",
         "A1;A2;",
         "A",
         ";",
         With([](auto& o) { o.startPosition = 4; }),
         {"2"}},
        {"start position 0 is the beginning",
         "A1;A2;",
         "A",
         ";",
         With([](auto& o) { o.startPosition = 0; }),
         {"1", "2"}},
        {"start position past the end",
         "A1;A2;",
         "A",
         ";",
         With([](auto& o) { o.startPosition = 7; }),
         {}},
        {"GBK text", "\xD6\xD0[\xB9\xFA]", "[", "]", {}, {"\xB9\xFA"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CollectBetween(c.text, c.start, c.end, c.options), c.expected) << c.why;
    }
}

TEST(CollectBetween, PumpsEventsOncePerPieceFound) {
    int pumps = 0;
    ScopedPumpHook hook([&] { ++pumps; });
    EXPECT_EQ(CollectBetween("A1;A2;A3", "A", ";").size(), 2u);
    EXPECT_EQ(pumps, 2);
    // A piece left out by the length limit was still found: the loop pumped for it.
    CollectOptions options;
    options.maxLength = 2;
    EXPECT_EQ(CollectBetween("[a][abc][ab]", "[", "]", options), Pieces{"a"});
    EXPECT_EQ(pumps, 5);
}

}  // namespace
}  // namespace tovanu
