#include "http/HeaderUtils.h"

#include <gtest/gtest.h>

using namespace tovanu;

TEST(MethodName, TableWithGetForUnknownIndexes) {
    const char* expected[] = {"GET",     "POST",   "HEAD",  "PUT",
                              "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(MethodName(i), expected[i]) << i;
    EXPECT_EQ(MethodName(-1), "GET");
    EXPECT_EQ(MethodName(8), "GET");
}

TEST(NormalizeHeaderNames, CapitalizesNamesKeepsValuesDropsLinesWithoutColon) {
    struct Case {
        std::string block, expected;
    } cases[] = {
        {"accept-language: zh-cn\r\ngarbage", "Accept-Language: zh-cn"},
        {"accept-language: zh-cn\r\ngarbage\r\n", "Accept-Language: zh-cn"},
        {"content-type: text/html\r\nx-requested-with: xml-http",
         "Content-Type: text/html\r\nX-Requested-With: xml-http"},
        {"referer:http://a/b-c", "Referer:http://a/b-c"},
        // The rest of each piece is kept as is; the name is not trimmed.
        {"x-aBC-dEF: v", "X-ABC-DEF: v"},
        {" host: a", " host: a"},
        {"a--b: v", "A--B: v"},
        {"-a: v", "-A: v"},
        {"a-: v", "A-: v"},
        {": v", ": v"},
        // Blank lines inside the block are dropped like any line without a colon.
        {"a: 1\r\n\r\nb: 2", "A: 1\r\nB: 2"},
        {"", ""},
        {"garbage\r\nmore", ""},
        // GBK name bytes stay; the value keeps its own colons.
        {"\xD6\xD0-x: a:b", "\xD6\xD0-X: a:b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeHeaderNames(c.block), c.expected) << c.block;
}

TEST(HeaderLine, NameAndValueAroundFirstColon) {
    struct Case {
        std::string line, name, value;
    } cases[] = {
        {"Content-Type: text/html", "Content-Type", "text/html"},
        {"  Host :  a:80  ", "Host", "a:80"},
        {"Location:", "Location", ""},
        {"no colon here", "", ""},
        {":x", "", "x"},
        {"\xA1\xA1Name\xA1\xA1:\xA1\xA1\xD6\xD0\xA1\xA1", "Name", "\xD6\xD0"},
        // Tabs and CR LF are not trimmed; a whole block gives all after its first colon.
        {"A: 1\r\nB: 2", "A", "1\r\nB: 2"},
        {"A:\t1", "A", "\t1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeaderLineName(c.line), c.name) << c.line;
        EXPECT_EQ(HeaderLineValue(c.line), c.value) << c.line;
    }
}

TEST(TextMarkers, BeforeBetweenAfterLast) {
    EXPECT_EQ(TextBefore("Set-Cookie: a=1", ": "), "Set-Cookie");
    EXPECT_EQ(TextBefore("a: b: c", ": "), "a");
    EXPECT_EQ(TextBefore(": a", ": "), "");
    EXPECT_EQ(TextBefore("abc", ": "), "");
    EXPECT_EQ(TextBefore("abc", ""), "");

    struct BetweenCase {
        std::string text, start, end, expected;
    } between[] = {
        {"<a>x</a><a>y</a>", "<a>", "</a>", "x"},
        {"key=1;key=2;", "key=", ";", "1"},
        {"[]", "[", "]", ""},
        {"[x", "[", "]", ""},
        {"x]", "[", "]", ""},
        // The end marker is searched only after the start marker.
        {"]a[b]", "[", "]", "b"},
        // A marker that overlaps itself: the end search begins after the start marker.
        {"aaa", "a", "a", ""},
        {"abab", "ab", "b", "a"},
        {"value=\"v\"", "value=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", "v"},
        {"x", "", "x", ""},
        {"x", "x", "", ""},
        // Byte-exact search: the marker's bytes inside a GBK character count.
        {"\xD6\xD0[1]", "\xD0[", "]", "1"},
    };
    for (const auto& c : between) {
        EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected)
            << c.text << " / " << c.start << " / " << c.end;
    }

    struct AfterCase {
        std::string text, marker, expected;
    } after[] = {
        {"a/b/c", "/", "c"}, {"a/b/", "/", ""},         {"abc", "/", ""},
        {"abc", "", ""},     {"Date: x: y", ": ", "y"}, {"\xD6\xD0::\xCE\xC4", "::", "\xCE\xC4"},
    };
    for (const auto& c : after) {
        EXPECT_EQ(TextAfterLast(c.text, c.marker), c.expected) << c.text << " / " << c.marker;
    }
}

TEST(HeaderValueByName, FirstLineStartingWithNameExactCase) {
    const std::string block =
        "HTTP/1.1 302 Found\r\nLocation: /a\r\nLocation: /b\r\ncontent-length: 5\r\n"
        "X-Ref: a: b\r\nContent-Type:text/html\r\nHostx: 1\r\nHost: h";
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"Location", "/a"},
        {"Content-Length", ""},  // exact case only
        {"content-length", "5"},
        {"X-Ref", "a: b"},
        {"Content-Type", ""},  // the line lacks "Content-Type: "
        {"Host", ""},          // "Hostx: 1" is the first line starting with Host
        {"Missing", ""},
        {"HTTP/1.1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeaderValueByName(block, c.name), c.expected) << c.name;
    EXPECT_EQ(HeaderValueByName("X: a X: b", "X"), "b");
    EXPECT_EQ(HeaderValueByName("", "X"), "");
}

TEST(Base64Encode, PaddedStandardAlphabet) {
    struct Case {
        std::string bytes, expected;
    } cases[] = {
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {"", ""},
        {"user:pa ss", "dXNlcjpwYSBzcw=="},
        {std::string("\x00\xFB\xFF", 3), "APv/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Encode(c.bytes), c.expected) << c.bytes;
}

TEST(Base64Encode, LongInputHasNoLineBreaks) {
    // Longer than one internal chunk, and not a multiple of 3.
    const std::string bytes(100000, 'a');
    const std::string encoded = Base64Encode(bytes);
    ASSERT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.substr(0, 8), "YWFhYWFh");
    EXPECT_EQ(encoded.substr(encoded.size() - 4), "YQ==");
}
