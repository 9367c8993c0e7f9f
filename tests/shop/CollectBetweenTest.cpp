/*
 * Cuts out the text between two markers and checks the pieces, first with a table of small inputs,
 * then by counting the calls of a pump hook, then with 100,000 start markers in one text. Each
 * start marker has its own piece, which runs to the next end marker, so pieces can overlap and
 * their total size can grow with the square of the text. The hook counts pieces found and the
 * result holds pieces kept; the two together show how far a search went. The last test feeds such
 * crowded pages to the readers of a recipient line and a consign form.
 */
#include "shop/CollectBetween.h"

#include <gtest/gtest.h>

#include "data/Events.h"
#include "shop/ConsignForm.h"
#include "shop/OrderDetail.h"

namespace tovanu {
namespace {

using Pieces = std::vector<std::string>;

// Takes a plain function pointer, so only lambdas without captures fit. It lets a table row set
// its options inside the initializer.
CollectOptions With(void (*set)(CollectOptions&)) {
    CollectOptions options;
    set(options);
    return options;
}

// startPosition counts from 1: in "A1;A2;" position 4 is the second "A" itself and still finds
// "2", while 7 lies past the six characters and finds nothing.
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
             // The limit is exclusive and ignores prefix and markers: "abc" with 3 characters is
             // dropped, "ab" is kept although "<<[ab" has 5.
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
             // The markers come out as the text spells them, "<B>" and "</b>", not as the
             // arguments do.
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
        {"max results 0 keeps all", "A1A2A3;", "A", ";", {}, {"1A2A3", "2A3", "3"}},
        {"max results stops after two",
         "A1A2A3;",
         "A",
         ";",
         With([](auto& o) { o.maxResults = 2; }),
         {"1A2A3", "2A3"}},
        {"max results one", "A1;A2;", "A", ";", With([](auto& o) { o.maxResults = 1; }), {"1"}},
        {"max results counts kept pieces only",
         "[abcd][a][bcde][b][c]",
         "[",
         "]",
         With([](auto& o) {
             // "abcd" and "bcde" are too long and use up no result, so "a" and "b" fill the two
             // places and "c" is left out.
             o.maxLength = 3;
             o.maxResults = 2;
         }),
         {"a", "b"}},
        {"max results above the pieces found",
         "A1;A2;",
         "A",
         ";",
         With([](auto& o) { o.maxResults = 5; }),
         {"1", "2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CollectBetween(c.text, c.start, c.end, c.options), c.expected) << c.why;
    }
}

TEST(CollectBetween, PumpsEventsOncePerPieceFound) {
    int pumps = 0;
    ScopedPumpHook hook([&] { ++pumps; });
    // The third "A" has no ";" after it, so it gives neither a piece nor a pump.
    EXPECT_EQ(CollectBetween("A1;A2;A3", "A", ";").size(), 2u);
    EXPECT_EQ(pumps, 2);
    // A piece left out by the length limit was still found: the loop pumped for it.
    CollectOptions options;
    // "abc" and "ab" both reach the limit of 2 and are dropped, but all three pieces pump: 2 + 3 =
    // 5.
    options.maxLength = 2;
    EXPECT_EQ(CollectBetween("[a][abc][ab]", "[", "]", options), Pieces{"a"});
    EXPECT_EQ(pumps, 5);
}

std::string Repeated(std::string_view piece, int times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(CollectBetween, ManyStartMarkersBeforeAFarEndCopyOnlyThePiecesAsked) {
    // Every start marker's piece runs to the one end marker: kept whole, the
    // pieces would take 100,000 * 100,000 / 2 bytes.
    const std::string text = Repeated("A", 100000) + std::string(1000, 'x') + ";";
    int pumps = 0;
    ScopedPumpHook hook([&] { ++pumps; });
    CollectOptions options;
    options.maxResults = 2;
    const Pieces pieces = CollectBetween(text, "A", ";", options);
    ASSERT_EQ(pieces.size(), 2u);
    // The text has 101,001 bytes; without the first "A" and the final ";" 100,999 remain, and one
    // fewer for the next start.
    EXPECT_EQ(pieces[0].size(), 100999u);
    EXPECT_EQ(pieces[1].size(), 100998u);
    EXPECT_EQ(pieces[1], text.substr(2, 100998));
    // Two pumps show that the search ended at the second piece instead of walking through the
    // other 99,998 starts.
    EXPECT_EQ(pumps, 2);
}

TEST(CollectBetween, PagesWithManyStartMarkersStillGiveTheirValue) {
    const std::string marker = "var data = JSON.parse('";
    const std::string block =
        marker + "{\"tabs\":[{\"content\":{\"address\":\"a\\uff0cb\\uff0cc\"}}]}');";
    // A line is expected only where the block's marker is the only one with a "');" somewhere
    // after it.
    const struct {
        const char* name;
        std::string page;
        std::optional<std::string> line;
    } detailCases[] = {
        {"markers after the block without an end", block + Repeated(marker, 100000), "a,b,9"},
        {"markers after the block with a far end", block + Repeated(marker, 100000) + "');",
         std::nullopt},
        {"markers in front of the block", Repeated(marker, 100000) + block, std::nullopt},
    };
    for (const auto& c : detailCases) {
        EXPECT_EQ(RecipientLineFromDetail(c.page, "9"), c.line) << c.name;
    }

    // The first marker's value ends at its own ";", while the repeated ones all run to the single
    // ";" before the closing script tag; the body must carry the first value, without its quotes.
    const std::string form = "<script>var orderId = \"7\";" + Repeated("var orderId = ", 100000) +
                             ";</script><form><input name='source' value='s'></form>";
    const std::string body = ConsignFormBody(form, "h");
    EXPECT_TRUE(body.starts_with("source=s&")) << body.substr(0, 40);
    EXPECT_TRUE(body.ends_with("&orderId=7")) << body.substr(body.size() - 40);
}

}  // namespace
}  // namespace tovanu
