#include "data/Text.h"

#include <gtest/gtest.h>

using namespace tovanu::text;
using Pieces = std::vector<std::string>;

TEST(TextFind, OneBasedWithNotFound) {
    struct Case {
        std::string text, what;
        std::size_t from;
        bool ignoreCase;
        std::size_t expected;
    } cases[] = {
        {"abcabc", "bc", 1, false, 2},
        {"abcabc", "bc", 3, false, 5},
        {"abcabc", "BC", 1, false, 0},
        {"abcabc", "BC", 1, true, 2},
        {"abcabc", "BC", 3, true, 5},
        // Near misses of either case before the match.
        {"cOOKIE cookiX CoOkIe:", "cookie:", 1, true, 15},
        {"CaxcAB", "cab", 1, true, 4},
        {"xcab", "CAB", 1, true, 2},
        {"ca", "cab", 1, true, 0},
        {"1;2", ";", 1, true, 2},
        {"abc", "", 1, false, 0},
        {"abc", "c", 4, false, 0},
        {"abc", "c", 0, false, 0},
        {"\xD6\xD0"
         "A",
         "\xD0", 1, true, 2},
        // Only ASCII letters fold: the GBK bytes of "Ａ" and "ａ" stay different.
        {"\xA3\xC1", "\xA3\xE1", 1, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Find(c.text, c.what, c.from, c.ignoreCase), c.expected)
            << c.text << " / " << c.what;
    }
    EXPECT_EQ(FindLast("a;b;c", ";"), 4u);
    EXPECT_EQ(FindLast("a;b;c", "x"), kNotFound);
    EXPECT_EQ(FindLast("aXb", "x", true), 2u);
}

TEST(TextTrim, HalfAndFullWidthSpacesOnly) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\xA1\xA1 a \xA1\xA1", "a"},
        {"\ta\r\n", "\ta\r\n"},
        {"   ", ""},
        {"", ""},
        // B0 A1 is one character; the A1 A1 that straddles it is not a space.
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
        {"\xB0\xA1\xA1", "\xB0\xA1\xA1"},
        // Ending in A1 after half-width spaces: a character, then a space.
        {"\xB0\xA1  ", "\xB0\xA1"},
        {"\xB0\xA1\xA1\xA1 \xA1\xA1 ", "\xB0\xA1"},
        {"a \xA1\xA1", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Trim(c.text), c.expected) << c.text;
    EXPECT_TRUE(IsBlank(" \xA1\xA1 "));
    EXPECT_FALSE(IsBlank("\t"));
}

TEST(TextSplit, KeepsInnerDropsTrailingStepsOverDoubleBytes) {
    struct Case {
        std::string text, separator;
        Pieces expected;
    } cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"a,,c", ",", {"a", "", "c"}},
        {"a,b,", ",", {"a", "b"}},
        {",a", ",", {"", "a"}},
        {"", ",", {}},
        {",", ",", {""}},
        {"a\r\nb\r\n", "\r\n", {"a", "b"}},
        // 0x7C is the second byte of the GBK character B1 7C; only the real | splits.
        {"\xB1\x7C|x", "|", {"\xB1\x7C", "x"}},
        // The first byte alone is no separator.
        {"a\r\rb\r\n", "\r\n", {"a\r\rb"}},
        {"a\xC2\xB1|b\xB1|c", "\xB1|", {"a\xC2\xB1|b", "c"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.separator), c.expected) << c.text;
        const std::vector<std::string_view> views = SplitViews(c.text, c.separator);
        EXPECT_EQ(Pieces(views.begin(), views.end()), c.expected) << c.text;
    }
}

TEST(TextCase, FoldsAsciiOnly) {
    EXPECT_EQ(ToLowerAscii("AbC\xC4"), "abc\xC4");
    EXPECT_EQ(ToUpperAscii("aBc\xE4"), "ABC\xE4");
    EXPECT_TRUE(EqualsIgnoreCase("Set-Cookie", "set-cookie"));
    EXPECT_FALSE(EqualsIgnoreCase("Set-Cookie", "set-cookie2"));
    EXPECT_EQ(ReplaceAll("aXbxc", "x", "-", true), "a-b-c");
    EXPECT_EQ(ReplaceAll("aXbxc", "x", "-"), "aXb-c");
}
