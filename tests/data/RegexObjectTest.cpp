/*
 * Checks a regular expression object that runs a pattern over GBK text and then answers questions
 * about that run. Execute comes first: it stores the pattern, the subject and the matches, and the
 * getters and Replace work on what the latest run left. Matches and groups are numbered from 1,
 * while positions are byte offsets from 0. With its switches left out, a run ignores ASCII case,
 * lets "^" match at each line start and finds all matches.
 */
#include "data/RegexObject.h"

#include <gtest/gtest.h>

using tovanu::RegexObject;

namespace {

// The expression the marketplace request routine uses to find a page's charset.
constexpr const char* kMetaCharset = "<meta.+?charset=[^\\w]?([-\\w]+)";

}  // namespace

// Group 1 is the charset name. The optional non-word character before it takes the opening quote,
// so quoted and unquoted names give the same result. The upper-case page matches because case is
// ignored by default, and the name comes back as written there.
TEST(RegexObjectCharset, DeclaredCharsetOfPageHead) {
    struct Case {
        std::string page, expected;
    } cases[] = {
        {"<meta charset=\"gbk\"><title>x</title>", "gbk"},
        {"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
         "utf-8"},
        // "." does not cross the line feed between "<meta" and "charset=".
        {"<meta http-equiv=\"Content-Type\"\r\n content=\"text/html; charset=utf-8\">", ""},
        {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=GB2312\">", "GB2312"},
        {"<title>\xD6\xD0\xCE\xC4</title>\n<meta charset='big5'>", "big5"},
        // The first meta tag of the page wins.
        {"<meta charset=gbk><meta charset=utf-8>", "gbk"},
    };
    for (const auto& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.Execute(kMetaCharset, c.page)) << c.page;
        EXPECT_EQ(regex.GetSubMatchText(1, 1), c.expected) << c.page;
    }
}

TEST(RegexObjectCharset, PageWithoutMetaRunsWithNoMatches) {
    RegexObject regex;
    // True means the pattern is valid and was run, not that it found something, so callers have to
    // look at the count or at an empty group text.
    EXPECT_TRUE(regex.Execute(kMetaCharset, "<html><head><title>t</title></head></html>"));
    EXPECT_EQ(regex.GetMatchCount(), 0);
    EXPECT_EQ(regex.GetSubMatchCount(), 0);
    EXPECT_EQ(regex.GetSubMatchText(1, 1), "");
    EXPECT_EQ(regex.GetMatchText(1), "");
}

TEST(RegexObject, QuoteMarkerBecomesDoubleQuote) {
    const std::string pattern = "value=#\xD2\xFD\xBA\xC5(\\w+)#\xD2\xFD\xBA\xC5";
    RegexObject regex;
    // The last switch turns each marker, "#" and the four bytes after it, into a double quote
    // before the pattern is compiled. GetPattern then returns the changed pattern, not the one
    // passed in.
    ASSERT_TRUE(regex.Execute(pattern, "<input value=\"abc\">", false, true, true, true));
    EXPECT_EQ(regex.GetSubMatchText(1, 1), "abc");
    EXPECT_EQ(regex.GetPattern(), "value=\"(\\w+)\"");

    // Without the switch the marker is matched literally.
    ASSERT_TRUE(regex.Execute(pattern, "<input value=\"abc\">"));
    EXPECT_EQ(regex.GetMatchCount(), 0);
    EXPECT_EQ(regex.GetPattern(), pattern);
}

TEST(RegexObject, InvalidPatternFailsAndClearsEarlierRun) {
    RegexObject regex;
    EXPECT_EQ(regex.GetPattern(), "");
    // This run leaves three matches behind, so the first invalid pattern below also proves that a
    // failed run clears them.
    ASSERT_TRUE(regex.Execute("(a)", "aaa"));
    ASSERT_EQ(regex.GetMatchCount(), 3);

    for (const char* pattern : {"(abc", "a{2,1}", "[z-a]", "\\", "(?<n>a)(?<n>b)"}) {
        EXPECT_FALSE(regex.Execute(pattern, "abc")) << pattern;
        EXPECT_EQ(regex.GetMatchCount(), 0) << pattern;
        EXPECT_EQ(regex.GetSubMatchCount(), 0) << pattern;
        EXPECT_EQ(regex.GetMatchText(1), "") << pattern;
        // A failed run still keeps its pattern and subject: GetPattern shows the bad pattern, and
        // Replace finds no matches and returns the subject unchanged.
        EXPECT_EQ(regex.GetPattern(), pattern);
        EXPECT_EQ(regex.Replace("x"), "abc") << pattern;
    }
}

TEST(RegexObject, OptionsGlobalCaseMultiline) {
    // The switches follow in the order case-sensitive, multiline, global. Without global the run
    // stops after the first match, so "\\d+" finds just "1". The dot stops at a line feed but not
    // at a carriage return, and "[^]" matches both. A back-reference to a group that took no part
    // matches empty text.
    struct Case {
        std::string pattern, subject;
        bool caseSensitive, multiline, global;
        int count;
        std::string last;
    } cases[] = {
        {"\\d+", "a1b22c333", false, true, true, 3, "333"},
        {"\\d+", "a1b22c333", false, true, false, 1, "1"},
        {"abc", "ABC abc", false, true, true, 2, "abc"},
        {"abc", "ABC abc", true, true, true, 1, "abc"},
        {"ABC", "ABC abc", true, true, true, 1, "ABC"},
        // Only ASCII letters fold: full-width A (A3 C1) and a (A3 E1) stay apart.
        {"\xA3\xC1", "\xA3\xE1", false, true, true, 0, ""},
        {"^\\w", "a\nb\nc", false, true, true, 3, "c"},
        {"^\\w", "a\nb\nc", false, false, true, 1, "a"},
        {"\\w$", "a\nb", false, true, true, 2, "b"},
        // Without multiline "$" is the very end, not before a final line feed.
        {"a$", "a\n", false, false, true, 0, ""},
        {"a.b", "a\nb", false, true, true, 0, ""},
        {"a.b", "a\rb", false, true, true, 1, "a\rb"},
        // ECMAScript escapes and unset back-references.
        {"\\u0041\\x42", "ab", false, true, true, 1, "ab"},
        {"(x)?\\1y", "y", true, true, true, 1, "y"},
        {"[^]", "a\n", false, true, true, 2, "\n"},
    };
    for (const auto& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.Execute(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global))
            << c.pattern;
        EXPECT_EQ(regex.GetMatchCount(), c.count) << c.pattern << " / " << c.subject;
        // The count is also the number of the last match. With no matches it is 0, which is no
        // valid match number and gives "".
        EXPECT_EQ(regex.GetMatchText(regex.GetMatchCount()), c.last) << c.pattern;
    }
}

// Runs of many different patterns in a row, then of the first one again with
// other options: each run answers for its own pattern and options.
TEST(RegexObject, EveryRunUsesItsOwnPatternAndOptions) {
    // The second round repeats all 200 patterns, so a result or compiled pattern carried over from
    // an earlier run would be noticed.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 200; ++i) {
            RegexObject regex;
            const std::string number = std::to_string(i);
            // The upper-case "K" comes first and matches because case is ignored, hence 7. The "="
            // in the pattern keeps k100 from matching the start of k1000.
            ASSERT_TRUE(regex.Execute("k" + number + "=(\\d+)",
                                      "K" + number + "=7 k" + number + "=8 k1000=9"));
            EXPECT_EQ(regex.GetSubMatchText(1, 1), "7") << i;
        }
        RegexObject regex;
        // The same pattern as at i = 0, now case-sensitive: "K0=7" is passed over and the result
        // changes to 8. The two runs of "^k0" below differ in multiline alone.
        ASSERT_TRUE(regex.Execute("k0=(\\d+)", "K0=7 k0=8", true));
        EXPECT_EQ(regex.GetSubMatchText(1, 1), "8");
        ASSERT_TRUE(regex.Execute("^k0", "x\nk0", false, false));
        EXPECT_EQ(regex.GetMatchCount(), 0);
        ASSERT_TRUE(regex.Execute("^k0", "x\nk0", false, true));
        EXPECT_EQ(regex.GetMatchCount(), 1);
    }
}

TEST(RegexObject, GroupsAndMissingIndexes) {
    RegexObject regex;
    // The second match "b=" has no digit, so its group 2 took no part. It still counts as a group
    // and reads as "".
    ASSERT_TRUE(regex.Execute("(\\w)=(\\d)?", "a=1 b="));
    ASSERT_EQ(regex.GetMatchCount(), 2);
    EXPECT_EQ(regex.GetSubMatchCount(), 2);
    EXPECT_EQ(regex.GetMatchText(1), "a=1");
    EXPECT_EQ(regex.GetSubMatchText(1, 2), "1");
    EXPECT_EQ(regex.GetSubMatchText(2, 1), "b");
    EXPECT_EQ(regex.GetSubMatchText(2, 2), "");  // took no part
    // Zero, negative and too large numbers are allowed for both match and group and give empty
    // text.
    for (auto [match, group] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 3}, {-1, 1}, {1, -1}}) {
        EXPECT_EQ(regex.GetSubMatchText(match, group), "") << match << "," << group;
    }
    EXPECT_EQ(regex.GetMatchText(0), "");
    EXPECT_EQ(regex.GetMatchText(3), "");
}

TEST(RegexObject, PositionsAreZeroBasedOffsetsOfTheText) {
    RegexObject regex;
    // In "xAA aa" the matches start at 1 and 4. Both groups of the first match hold "A", so a
    // search for the group's text would report 1 for both; the second group really starts at 2.
    ASSERT_TRUE(regex.Execute("(a)(a)", "xAA aa"));
    std::size_t position = 99;
    EXPECT_EQ(regex.GetMatchText(2, &position), "aa");
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(regex.GetSubMatchText(1, 1, &position), "A");
    EXPECT_EQ(position, 1u);
    // The second group's own offset, not the first equal text after the match start.
    EXPECT_EQ(regex.GetSubMatchText(1, 2, &position), "A");
    EXPECT_EQ(position, 2u);

    // A missing match or group leaves the position unchanged.
    position = 99;
    EXPECT_EQ(regex.GetMatchText(3, &position), "");
    EXPECT_EQ(regex.GetSubMatchText(1, 3, &position), "");
    EXPECT_EQ(position, 99u);

    // Offsets count GBK bytes.
    ASSERT_TRUE(regex.Execute("x(y)", "\xD6\xD0xy"));
    EXPECT_EQ(regex.GetSubMatchText(1, 1, &position), "y");
    EXPECT_EQ(position, 3u);
}

TEST(RegexObject, ReplaceWithGroupsWholeMatchAndDollar) {
    // Replace uses the matches of the last run, so without global it changes the first one alone.
    // "$&" is the whole match and "$$" a single dollar, which makes "$$1" the text "$1" and not
    // group 1. An empty pattern matches before each character and at the end, so "abc" gets four
    // dashes.
    struct Case {
        std::string pattern, subject;
        bool global;
        std::string replacement, expected;
    } cases[] = {
        {"(\\w+)@(\\w+)", "x a@b y c@d", true, "$2.$1", "x b.a y d.c"},
        {"(\\w+)@(\\w+)", "x a@b y c@d", false, "$2.$1", "x b.a y c@d"},
        {"\\d", "a1b2", true, "[$&]", "a[1]b[2]"},
        {"\\d", "a1", true, "$$1 $", "a$1 $"},
        // Groups that do not exist stay literal; an unset group is empty.
        {"(\\d)", "a1", true, "$0$2$9$x$1", "a$0$2$9$x1"},
        {"(a)|(b)", "ab", true, "[$1|$2]", "[a|][|b]"},
        {"z", "abc", true, "-", "abc"},
        {"", "abc", true, "-", "-a-b-c-"},
        {"\xD6\xD0", "\xD6\xD0\xCE\xC4\xD6\xD0", true, "$&$&",
         "\xD6\xD0\xD6\xD0\xCE\xC4\xD6\xD0\xD6\xD0"},
    };
    for (const auto& c : cases) {
        RegexObject regex;
        ASSERT_TRUE(regex.Execute(c.pattern, c.subject, false, true, c.global)) << c.pattern;
        EXPECT_EQ(regex.Replace(c.replacement), c.expected) << c.pattern << " / " << c.replacement;
    }
}

TEST(RegexObject, EmptyMatchesAdvanceInGlobalMode) {
    RegexObject regex;
    // After an empty match the search has to move on by itself, or it would find the same place
    // for ever. In "baa" this gives an empty match at 0, "aa" at 1 and an empty one at the end, 3.
    ASSERT_TRUE(regex.Execute("a*", "baa"));
    ASSERT_EQ(regex.GetMatchCount(), 3);
    std::size_t position = 0;
    EXPECT_EQ(regex.GetMatchText(1, &position), "");
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(regex.GetMatchText(2, &position), "aa");
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(regex.GetMatchText(3, &position), "");
    EXPECT_EQ(position, 3u);

    ASSERT_TRUE(regex.Execute("x*", ""));
    EXPECT_EQ(regex.GetMatchCount(), 1);
    // Line starts are at 0, 2 and 4; the last one is the empty line after the final line feed.
    ASSERT_TRUE(regex.Execute("^", "a\nb\n"));
    EXPECT_EQ(regex.GetMatchCount(), 3);
}

TEST(RegexObject, BacktrackingLimitEndsRunWithMatchesSoFar) {
    // Two quick matches, then a search with exponential backtracking.
    const std::string subject = "x x " + std::string(40, 'a') + "c b";
    RegexObject regex;
    // The letters can be split into groups in a huge number of ways, and all fail at the "c". The
    // search gives up at its limit, yet the run counts as done and keeps the two matches of "x"
    // found before.
    EXPECT_TRUE(regex.Execute("x|(a+)+b", subject));
    EXPECT_EQ(regex.GetMatchCount(), 2);
    EXPECT_EQ(regex.GetMatchText(2), "x");

    // With a small budget the "c" after the costly stretch is never reached.
    const std::string shortSubject = "x " + std::string(12, 'a') + "c b";
    // The argument is the backtracking budget. Twelve letters can be split into runs in 2^11 =
    // 2048 ways, more than 1000 steps allow, so the run ends after "x".
    RegexObject small(1000);
    EXPECT_TRUE(small.Execute("x|(a+)+b|c", shortSubject));
    EXPECT_EQ(small.GetMatchCount(), 1);
    // The default budget is enough for the same text, so the search gets past the letters and
    // finds "c" as its second match.
    EXPECT_TRUE(regex.Execute("x|(a+)+b|c", shortSubject));
    EXPECT_EQ(regex.GetMatchCount(), 2);
}
