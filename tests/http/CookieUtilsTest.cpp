#include "http/CookieUtils.h"

#include <gtest/gtest.h>

using namespace tovanu;

TEST(CollectReplyCookies, NameValueOfEachExactSetCookieLine) {
    struct Case {
        std::string block, expected;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/; HttpOnly\r\nSet-Cookie: b=2\r\n"
         "Content-Type: text/html\r\n\r\n",
         "a=1; b=2"},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", ""},
        {"", ""},
        // Only the exact-case header name followed by ": " counts.
        {"set-cookie: a=1\r\nSET-COOKIE: b=2\r\nSet-Cookie:c=3\r\nSet-Cookie2: d=4", ""},
        // Duplicates and deletions are collected as they come.
        {"Set-Cookie: sid=1\r\nSet-Cookie: sid=deleted; expires=Thu, 01 Jan 1970\r\n"
         "Set-Cookie: sid=1",
         "sid=1; sid=deleted; sid=1"},
        // Without ";" every "Set-Cookie:" is removed, in any case, and the rest trimmed.
        {"Set-Cookie: k=set-cookie:v  ", "k=v"},
        {"Set-Cookie:   spaced = v ;Path=/", "spaced = v"},
        {"Set-Cookie: \xD0\xD5=\xC3\xFB; path=/", "\xD0\xD5=\xC3\xFB"},
        // No CR LF at the end of the last line; LF-only lines are one line.
        {"Set-Cookie: a=1\nSet-Cookie: b=2", "a=1\n b=2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollectReplyCookies(c.block), c.expected) << c.block;
}

TEST(CookieName, TrimmedTextBeforeFirstEquals) {
    EXPECT_EQ(CookieName("a=1"), "a");
    EXPECT_EQ(CookieName(" a =1=2"), "a");
    EXPECT_EQ(CookieName("=v"), "");
    EXPECT_EQ(CookieName("  flag "), "flag");
    EXPECT_EQ(CookieName(""), "");
}

TEST(MergeCookies, ReplyFirstThenKeptItemsWithoutDeleted) {
    struct Case {
        std::string current, incoming, expected;
    } cases[] = {
        {"a=1; b=2; c=3", "b=9; c=deleted", "b=9; a=1"},
        {"a=1;", "", "a=1"},
        {"", "x=1; x=1", "x=1"},
        {"", "", ""},
        // Names are compared case-sensitively.
        {"A=1", "a=2", "a=2; A=1"},
        // Old items keep their order and bytes; values are not re-trimmed.
        {"z=1; m=2 ; a=3", "n=0", "n=0; z=1; m=2 ; a=3"},
        {"  a=1; b=2;  ", "c=3;", "c=3; a=1; b=2"},
        // A deletion removes the kept value; a deletion of an unknown name leaves nothing behind.
        {"sid=old", "sid=deleted", ""},
        {"a=1", "q=deleted", "a=1"},
        // "=deleted" must end the item exactly and in lower case.
        {"a=1", "b=Deleted; c=deleted2", "b=Deleted; c=deleted2; a=1"},
        // The first kept item of a name wins over a later one.
        {"a=1; a=2; b=3", "", "a=1; b=3"},
        // Two reply values of one name are both kept; only identical items merge.
        {"s=0", "s=1; s=2", "s=1; s=2"},
        {"a=1; b=2", "b=2; a=1", "b=2; a=1"},
        // Items without "=" are named by their whole text.
        {"flag; a=1", "flag", "flag; a=1"},
        // GBK values pass through unchanged.
        {"n=\xD6\xD0\xCE\xC4", "m=\xB1\x7C", "m=\xB1\x7C; n=\xD6\xD0\xCE\xC4"},
    };
    for (const auto& c : cases) {
        std::string current = c.current;
        const std::string result = MergeCookies(current, c.incoming);
        EXPECT_EQ(result, c.expected) << c.current << " + " << c.incoming;
        EXPECT_EQ(current, c.expected) << c.current << " + " << c.incoming;
    }
}

TEST(MergeCookies, ChainedRepliesAccumulate) {
    std::string jar;
    MergeCookies(jar, CollectReplyCookies("Set-Cookie: sid=1; path=/\r\nSet-Cookie: t=a"));
    EXPECT_EQ(jar, "sid=1; t=a");
    MergeCookies(jar, CollectReplyCookies("Set-Cookie: t=b\r\nSet-Cookie: u=c; HttpOnly"));
    EXPECT_EQ(jar, "t=b; u=c; sid=1");
    MergeCookies(jar, CollectReplyCookies("Set-Cookie: sid=deleted; Max-Age=0"));
    EXPECT_EQ(jar, "t=b; u=c");
    MergeCookies(jar, CollectReplyCookies("HTTP/1.1 304 Not Modified"));
    EXPECT_EQ(jar, "t=b; u=c");
}

TEST(RemoveDuplicateItems, KeepsFirstOfEachExactPiece) {
    struct Case {
        std::string text, separator, expected;
    } cases[] = {
        {"a; b; a; c; b", "; ", "a; b; c"},
        {"a; A", "; ", "a; A"},
        {"a; ; ; b", "; ", "a; ; b"},
        {"a; a; ", "; ", "a"},
        {"", "; ", ""},
        {"x|y|x", "|", "x|y"},
        // 7C is the second byte of the GBK character B1 7C: not a separator there.
        {"\xB1\x7C|x|\xB1\x7C", "|", "\xB1\x7C|x"},
        {"\xD6\xD0|\xB1\x7C\xB1\x7C", "|", "\xD6\xD0|\xB1\x7C\xB1\x7C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveDuplicateItems(c.text, c.separator), c.expected) << c.text;
    }
}
