#include "data/Encoding.h"

#include <gtest/gtest.h>

#include "data/Charset.h"

using namespace tovanu;

TEST(Md5, DigestForms) {
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Md5Hex("abc", false, true), "3cd24fb0d6963f7d");
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex(std::string("a\0b", 3)), Md5Hex(std::string("a\0b", 3)));
    EXPECT_NE(Md5Hex(std::string("a\0b", 3)), Md5Hex("a"));
    // GBK bytes by default, UTF-8 bytes on request.
    EXPECT_EQ(Md5OfText("\xD6\xD0"), Md5Hex("\xD6\xD0"));
    EXPECT_EQ(Md5OfText("\xD6\xD0", true), Md5Hex("\xE4\xB8\xAD"));
}

TEST(UrlEncode, Table) {
    struct Case {
        std::string text;
        bool keep, utf8;
        std::string expected;
    } cases[] = {
        {"a b/c", true, false, "a%20b%2Fc"},
        {"a b/c", false, false, "%61%20%62%2F%63"},
        {"\xD6\xD0", true, false, "%D6%D0"},
        {"\xD6\xD0", true, true, "%E4%B8%AD"},
        {"", true, true, ""},
        {"-._~*", true, false, "-.%5F%7E%2A"},
        {std::string("\x01\x0F", 2), true, false, "%01%0F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.text, c.keep, c.utf8), c.expected) << c.text;
}

TEST(WideAndUtf8, Conversions) {
    EXPECT_EQ(TextToWide("A"), std::string("A\0\0\0", 4));
    EXPECT_EQ(TextToWide("A", true), std::string("A\0", 2));
    EXPECT_EQ(TextToWide(""), "");
    EXPECT_EQ(TextToWide("\xD6\xD0", true), std::string("\x2D\x4E", 2));
    EXPECT_EQ(TextToUtf8Bytes("plain ASCII"), "plain ASCII");
    EXPECT_EQ(TextToUtf8Bytes("\xD6\xD0"), "\xE4\xB8\xAD");
    EXPECT_EQ(TextToUtf8Bytes(""), "");
    for (const std::string& text : {std::string("a\xD6\xD0\xFF"), std::string("x\0y", 3)}) {
        EXPECT_EQ(TextToUtf8Bytes(text), WideToUtf8(TextToWide(text))) << text;
    }
    // WideToUtf8 stops at the first zero unit and ignores an odd last byte.
    EXPECT_EQ(WideToUtf8(std::string("A\0\0\0B\0", 6)), "A");
    EXPECT_EQ(WideToUtf8(std::string("A\0B", 3)), "A");
    EXPECT_EQ(GbkToUtf8Text("x\xD6\xD0"), "x\xE4\xB8\xAD");
    // Invalid GBK and unrepresentable characters become "?".
    EXPECT_EQ(charset::GbkToUtf8("a\xFF"), "a?");
    EXPECT_EQ(charset::Utf8ToGbk("\xF0\x9F\x98\x80!"), "?!");
    EXPECT_EQ(charset::Utf16ToGbk(u"\xD800x"), "?x");
}

// Long texts (some 100 KB) come out whole and in order in every direction,
// with an invalid piece after each run of 5,000 valid ones replaced.
TEST(WideAndUtf8, LongTextsConvertWhole) {
    std::string gbk, utf8, gbkBack, utf8Back;
    std::u16string utf16, utf16Back;
    for (int i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        const std::u16string wide(number.begin(), number.end());
        gbk += "\xD6\xD0" + number;  // 中 and the number
        utf8 += "\xE4\xB8\xAD" + number;
        utf16 += u"\x4E2D" + wide;
        utf16Back += u"\x4E2D" + wide;
        gbkBack += "\xD6\xD0" + number;
        utf8Back += "\xE4\xB8\xAD" + number;
        if (i % 5000 != 4999) continue;
        gbk += "\xFF";
        utf8 += "?";
        utf16 += u"?";
        utf16Back += u"\xD800";  // a lone surrogate
        gbkBack += "?";
        utf8Back += "\xEF\xBF\xBD";
    }
    EXPECT_EQ(charset::GbkToUtf8(gbk), utf8);
    EXPECT_EQ(charset::GbkToUtf16(gbk), utf16);
    EXPECT_EQ(charset::Utf8ToGbk(utf8), gbkBack);
    EXPECT_EQ(charset::Utf16ToGbk(utf16Back), gbkBack);
    EXPECT_EQ(charset::Utf16ToUtf8(utf16Back), utf8Back);
    EXPECT_EQ(charset::Utf8ToUtf16(utf8), utf16);
}

TEST(UnescapeText, DecodesScriptEscapes) {
    struct Case {
        std::string input, expected;
    } cases[] = {
        {"\\u4e2d", "\xD6\xD0"},
        {"%41", "A"},
        {"%u4E2D%41",
         "\xD6\xD0"
         "A"},
        {"a\r\nb'c", "a\r\nb'c"},
        {"\\x41\\101\\t\\q", "AA\tq"},
        {"\\\"quoted\\\"", "\"quoted\""},
        {"100%", "100%"},
        {"%zz%u12", "%zz%u12"},
        // Leading CR of the text is dropped before decoding.
        {"\rabc", "abc"},
        // U+0E01 cannot be held in GBK.
        {"x\\u0e01", "x?"},
        {"\\0", std::string(1, '\0')},
        // A double-byte character whose second byte is a backslash (DF 5C) or
        // "{" (81 7B) is a character, not the start of an escape or placeholder.
        {"\xDF\x5Cu4e2d", "\xDF\x5Cu4e2d"},
        {"\xDF\x5C\\u4e2d", "\xDF\x5C\xD6\xD0"},
        {"\x81{$}", "\x81{$}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeText(c.input), c.expected) << c.input;
}

TEST(UnescapeText, InvalidLiteralBodiesComeBackUnchanged) {
    for (const std::string input : {"", "a\nb", "ab\rc", "trailing\\"}) {
        EXPECT_EQ(UnescapeText(input), input);
    }
}
