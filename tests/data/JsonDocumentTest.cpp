/*
 * Checks how JSON text in GBK bytes is parsed, read by path, changed and written back. Reads go
 * through a const document parsed from a literal, and the results are compared as rendered text or
 * as compact JSON. The writing tests change one document step by step, so each expectation there
 * builds on the calls above it and their order matters. A value can be absent, null or present,
 * and several checks exist to keep these three apart. No state is shared between tests.
 */
#include "data/JsonDocument.h"

#include "data/Charset.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using tovanu::JsonDocument;
using Texts = std::vector<std::string>;

namespace {

// The check here is not fatal: if the text is refused, the test goes on with the failed document,
// and the message shows the text that was refused.
JsonDocument Parsed(const std::string& text) {
    JsonDocument doc;
    EXPECT_TRUE(doc.Parse(text)) << text;
    return doc;
}

// Nested(3) gives "[[[]]]": depth counts the opening brackets, and the innermost array is empty,
// so the result is valid JSON of exactly that depth.
std::string Nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

TEST(JsonDocumentState, NewEmptyInvalidAndNullDocuments) {
    JsonDocument doc;
    // A new document already holds an empty object, so members can be set on it without parsing
    // anything first.
    EXPECT_EQ(doc.ToJson(), "{}");
    EXPECT_EQ(doc.GetCount(""), 0);

    // Empty text is refused too, but it leaves the root absent, which is written as "". Other
    // refused text leaves a null root, written as "null".
    EXPECT_FALSE(doc.Parse(""));
    EXPECT_EQ(doc.GetText("status"), "");
    EXPECT_EQ(doc.ToJson(), "");
    EXPECT_EQ(doc.GetType(""), JsonDocument::kMissing);

    for (const char* bad : {"<html><body>502 Bad Gateway</body></html>", "null", " ", "{'a':1}",
                            "{a:1}", "{\"a\":1} x", "{\"a\":\"\\ud800\",}", "[1,]"}) {
        // Filled again on each round, so that a value left over from before the failed parse would
        // show up in the checks below.
        ASSERT_TRUE(doc.Parse("{\"status\":1,\"list\":[1,2]}"));
        EXPECT_FALSE(doc.Parse(bad)) << bad;
        // Nothing of the previous root survives.
        EXPECT_EQ(doc.GetText("status"), "") << bad;
        EXPECT_EQ(doc.GetCount("list"), 0) << bad;
        EXPECT_EQ(doc.GetCount(""), 0) << bad;
        EXPECT_EQ(doc.ToJson(), "null") << bad;
    }
    // A failed document stays usable.
    EXPECT_TRUE(doc.Parse("{\"status\":\"1\"}"));
    // The text "1" and the number 1 read the same through GetText.
    EXPECT_EQ(doc.GetText("status"), "1");

    // A top-level text or number is accepted as that value.
    EXPECT_TRUE(doc.Parse("\"abc\""));
    EXPECT_EQ(doc.GetText(""), "abc");
    EXPECT_TRUE(doc.Parse("12.50"));
    // The number is written from its value and not from its source text, so the trailing zero of
    // 12.50 is gone.
    EXPECT_EQ(doc.ToJson(), "12.5");
}

TEST(JsonDocumentRead, RendersValuesAsText) {
    // Text is rendered the way a script engine turns values into strings. Arrays are joined with
    // commas at all levels, so [[1,2],3] gives "1,2,3", and a null or empty array inside an array
    // leaves an empty place: [1,[],null,{}] gives "1,,,[object Object]".
    const JsonDocument doc =
        Parsed(R"({"n":1,"s":"1","three":3,"t":true,"f":false,"o":{"a":1},"arr":[1,"a",null],)"
               R"("nested":[[1,2],3],"holes":[1,[],null,{}],"empty":[],"nul":null,"half":12.50,)"
               R"("big":12345678901234567890,"p53":9007199254740993,"e21":1e21,"e20":1e20,)"
               R"("neg0":-0,"small":1e-6,"tiny":1e-7,"f2":0.30000000000000004,"min":5e-324,)"
               R"("huge":-123456789012345680000,"text":"a\"b'c\r\n\\d"})");
    // Numbers show the shortest digits that identify the double, filled up with zeros:
    // 12345678901234567890 keeps 17 digits and becomes 12345678901234567000. Plain digits are used
    // below 1e21 and from 1e-6 up, so 1e20 is written out while 1e21 and 1e-7 keep an exponent.
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"n", "1"},
        {"s", "1"},
        {"three", "3"},
        {"t", "true"},
        {"f", "false"},
        {"o", "[object Object]"},
        {"", "[object Object]"},
        {"arr", "1,a,"},
        {"nested", "1,2,3"},
        {"holes", "1,,,[object Object]"},
        {"empty", ""},
        {"nul", ""},
        {"missing", ""},
        {"half", "12.5"},
        {"big", "12345678901234567000"},
        {"p53", "9007199254740992"},
        {"e21", "1e+21"},
        {"e20", "100000000000000000000"},
        {"neg0", "0"},
        {"small", "0.000001"},
        {"tiny", "1e-7"},
        {"f2", "0.30000000000000004"},
        {"min", "5e-324"},
        {"huge", "-123456789012345680000"},
        {"text", "a\"b'c\r\n\\d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.GetText(c.path), c.expected) << c.path;
}

// Objects, texts, null and missing values count 0, so a count of 0 does not tell an empty array
// from something that is no array at all.
TEST(JsonDocumentRead, CountsArraysOnly) {
    const JsonDocument doc = Parsed(R"({"o":{"a":1},"t":"abc","list":[1,2,3],"nul":null})");
    struct Case {
        const char* path;
        int expected;
    } cases[] = {{"list", 3}, {"o", 0}, {"t", 0}, {"nul", 0}, {"missing", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(doc.GetCount(c.path), c.expected) << c.path;
    // The count covers the top level only: [1,2] is one item, which makes 2.
    EXPECT_EQ(Parsed("[[1,2],3]").GetCount(""), 2);
}

// A path is member names joined by dots, with array indexes in brackets after them. A malformed
// path does not fail loudly; it reads as a missing value, the same as a well-formed path that
// leads nowhere.
TEST(JsonDocumentRead, Paths) {
    const JsonDocument doc =
        Parsed(R"({"info":{"username":"bob","tags":["x","y"]},"list":[10,20,30],)"
               R"("a":{"b":[0,[5,6]]},"rows":[{"name":"r0"},{"name":"r1"}],"0":"zero"})");
    // A bare "0" is a member name and finds "zero", whereas "[0]" is an index and finds nothing
    // because the root is an object. Indexes are plain digits: a sign, a blank or a number too
    // large for an index makes the value missing.
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"info.username", "bob"},
        {"info.tags[1]", "y"},
        {"list[2]", "30"},
        {"a.b[1][0]", "5"},
        {"rows[1].name", "r1"},
        {"0", "zero"},
        // Everything below is missing.
        {"list[3]", ""},
        {"list[-1]", ""},
        {"list[99999999999999999999999]", ""},
        {"list.length", ""},
        {"info.username.x", ""},
        {"info.missing.x", ""},
        {"info[0]", ""},
        {".info", ""},
        {"info.", ""},
        {"info..username", ""},
        {"list[", ""},
        {"list[x]", ""},
        {"list[]", ""},
        {"list[0", ""},
        {"list]", ""},
        {"list[0]x", ""},
        {"list[ 1]", ""},
        {"[0]", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.GetText(c.path), c.expected) << c.path;

    // With an array as root, the path starts with the bracket, and a member name finds nothing.
    const JsonDocument array = Parsed(R"([{"name":"first"},[7,8]])");
    EXPECT_EQ(array.GetText("[0].name"), "first");
    EXPECT_EQ(array.GetText("[1][1]"), "8");
    EXPECT_EQ(array.GetCount("[1]"), 2);
    EXPECT_EQ(array.GetText("name"), "");
}

TEST(JsonDocumentCopy, GetObjectAndGetArrayItemAreIndependentCopies) {
    const JsonDocument doc =
        Parsed(R"({"info":{"username":"bob","n":12.50},"list":["a","b","c"],"nul":null})");
    JsonDocument info = doc.GetObject("info");
    EXPECT_EQ(info.GetText("username"), doc.GetText("info.username"));
    EXPECT_EQ(info.ToJson(), R"({"username":"bob","n":12.5})");
    // Changing the extracted object must leave the source as it was, which the next line checks.
    EXPECT_TRUE(info.SetValue("username", "eve", false));
    EXPECT_EQ(doc.GetText("info.username"), "bob");

    // Here null and missing differ: an extracted null is written as "null", an extracted missing
    // value as "".
    EXPECT_EQ(doc.GetObject("nul").ToJson(), "null");
    EXPECT_EQ(doc.GetObject("missing").ToJson(), "");
    // The empty path stands for the root, so this copies the whole document.
    EXPECT_EQ(doc.GetObject("").ToJson(), doc.ToJson());

    EXPECT_EQ(doc.GetArrayItem(2, "list").ToJson(), "\"c\"");
    // Indexing into an object and a negative index both give an absent document instead of an
    // error.
    EXPECT_EQ(doc.GetArrayItem(0, "info").ToJson(), "");
    EXPECT_EQ(doc.GetArrayItem(-1, "list").ToJson(), "");
    // The list has indexes 0 to 2, so 3 is the first one past the end. The absent document it
    // yields can still be queried and answers with empty text and 0.
    const JsonDocument beyond = doc.GetArrayItem(3, "list");
    EXPECT_EQ(beyond.ToJson(), "");
    EXPECT_EQ(beyond.GetText(""), "");
    EXPECT_EQ(beyond.GetText("name"), "");
    EXPECT_EQ(beyond.GetCount(""), 0);

    const JsonDocument rows = Parsed(R"([{"id":1},{"id":2}])");
    // Without a path, the item is taken from the root array.
    EXPECT_EQ(rows.GetArrayItem(1).GetText("id"), "2");

    // Plain copying is deep as well: removing an item from the copy leaves all three in the
    // source.
    JsonDocument copy = doc;
    EXPECT_TRUE(copy.RemoveArrayItem(0, "list"));
    EXPECT_EQ(doc.GetCount("list"), 3);
}

TEST(JsonDocumentWrite, CompactJsonAndEscapeTable) {
    // The input gives these characters as escapes, so the output shows which ones the writer
    // escapes by its own rule. "\/" is read as a plain slash and written without its backslash.
    const JsonDocument doc = Parsed(
        R"({"s":"\"\\\/\b\f\n\r\t\u0001\u001f\u007f\u009f\u00b7\u00ad\u0600\u0604\u0605\u070f)"
        R"(\u17b4\u17b5\u200c\u200f\u2028\u202f\u2030\u2060\u206f\ufeff\ufff0\uffff",)"
        R"("list":[1,true,false,null,{},[]],"num":[12.50,1e21,-0,12345678901234567890]})");
    // Characters next to the escaped ranges are included on purpose: U+0604 is escaped and U+0605
    // is not, U+202F is escaped and U+2030 is not. An unescaped character goes out as GBK, or as
    // "?" if GBK has no code for it.
    EXPECT_EQ(doc.ToJson(),
              R"({"s":"\"\\/\b\f\n\r\t\u0001\u001f\u007f\u009f)"
              "\xA1\xA4"  // U+00B7 middle dot, written as is
              R"(\u00ad\u0600\u0604)"
              "?"  // U+0605 is written as is, and GBK cannot hold it
              R"(\u070f\u17b4\u17b5\u200c\u200f\u2028\u202f)"
              "\xA1\xEB"  // U+2030 per mille, written as is
              R"(\u2060\u206f\ufeff\ufff0\uffff",)"
              R"("list":[1,true,false,null,{},[]],"num":[12.5,1e+21,0,12345678901234567000]})");
    EXPECT_EQ(doc.GetJson("list[4]"), "{}");
    EXPECT_EQ(doc.GetJson("num"), "[12.5,1e+21,0,12345678901234567000]");
    EXPECT_EQ(doc.GetJson("missing"), "");

    // Infinity and NaN have no JSON form, so they are written as null, but the document still
    // holds the number itself and GetText shows it.
    JsonDocument numbers;
    EXPECT_TRUE(numbers.SetNumber("inf", std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(numbers.SetNumber("nan", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(numbers.ToJson(), R"({"inf":null,"nan":null})");
    EXPECT_EQ(numbers.GetText("inf"), "Infinity");
    EXPECT_EQ(numbers.GetText("nan"), "NaN");
}

// The second "a" replaces the value 1 with 3 but keeps the place before "b", so the order of
// members follows their first appearance.
TEST(JsonDocumentWrite, DuplicateMemberLastWinsAtFirstPlace) {
    const JsonDocument doc = Parsed(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(doc.GetText("a"), "3");
    EXPECT_EQ(doc.ToJson(), R"({"a":3,"b":2})");
}

TEST(JsonDocumentGbk, TextInAndOut) {
    // 中 as GBK bytes and as a \u escape; 文 = CE C4.
    const JsonDocument doc = Parsed(
        "{\"gbk\":\"\xD6\xD0\xCE\xC4\",\"esc\":\"\\u4e2d\",\"thai\":\"a\\u0e01b\","
        "\"emoji\":\"\\ud83d\\ude00\",\"bad\":\"x\xFFy\",\"\xD6\xD0\":\"key\"}");
    EXPECT_EQ(doc.GetText("gbk"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(doc.GetText("esc"), "\xD6\xD0");
    EXPECT_EQ(doc.GetText("thai"), "a?b");
    EXPECT_EQ(doc.GetText("emoji"), "?");
    EXPECT_EQ(doc.GetText("bad"), "x?y");
    // Member names are converted like values, so a path in GBK bytes finds a member whose name was
    // given in GBK.
    EXPECT_EQ(doc.GetText("\xD6\xD0"), "key");

    // A list entry written out keeps Chinese as characters and reads back the same.
    JsonDocument entry;
    ASSERT_TRUE(
        entry.Parse("{\"id\":7,\"name\":\"\\u793c\\u54c1\",\"addr\":\"\xB1\xB1\xBE\xA9\"}"));
    const std::string written = entry.ToJson();
    EXPECT_EQ(written, "{\"id\":7,\"name\":\"\xC0\xF1\xC6\xB7\",\"addr\":\"\xB1\xB1\xBE\xA9\"}");
    // Parsing the written text again shows that nothing is lost when escapes in the input come out
    // as GBK characters.
    const JsonDocument again = Parsed(written);
    for (const char* path : {"id", "name", "addr"}) {
        EXPECT_EQ(again.GetText(path), entry.GetText(path)) << path;
    }
}

TEST(JsonDocumentGbk, DecodesLikeTheWholeTextAtOnce) {
    // Non-ASCII stretches are decoded apart from the ASCII around them; the
    // result must equal decoding the whole text, invalid bytes included.
    const std::string texts[] = {
        "\xD6\xD0" + std::string(40, 'a') + "\xCE\xC4",
        "\xD6\xD0"
        "abc 100\xBA\xC5 3\xB4\xB1",
        "\xFF\xD6"
        "A",
        "ab\xD6",
        "\xD6\xD0\xD6",
        "\x80\x81\x40\xFE",
        "x\xA1",
    };
    for (const auto& text : texts) {
        JsonDocument doc;
        // The text is stored twice and the second copy is read. If a lone first byte at the end of
        // the first copy swallowed the closing quote, the array would break and item 1 would be
        // wrong or gone.
        ASSERT_TRUE(doc.Parse("[\"" + text + "\",\"" + text + "\"]")) << text;
        // The expected value goes through both conversions, because invalid bytes do not come back
        // as they were but in their replaced form.
        const std::string expected = tovanu::charset::Utf8ToGbk(tovanu::charset::GbkToUtf8(text));
        EXPECT_EQ(doc.GetText("[1]"), expected) << text;
    }
}

TEST(JsonDocumentGbk, BackslashStandIn) {
    // U+2400 stands in for a backslash that must reach the output without being doubled. Reading
    // shows it as an ordinary backslash, so GetText cannot tell the two apart; ToJson can.
    JsonDocument doc = Parsed(R"({"p":"C:\u2400dir","q":"a\\b"})");
    EXPECT_EQ(doc.GetText("p"), "C:\\dir");
    // A parsed backslash stays escaped; the stand-in goes out as a bare backslash.
    EXPECT_EQ(doc.ToJson(), R"({"p":"C:\dir","q":"a\\b"})");

    // SetValue keeps every character, including GBK characters whose second
    // byte is 0x5C (\x95\x5C).
    const std::string texts[] = {"it's \"q\"\r\n\\x\\", "\x95\x5C\xD6\xD0\\", ""};
    for (const auto& text : texts) {
        ASSERT_TRUE(doc.SetValue("v", text, false));
        EXPECT_EQ(doc.GetText("v"), text);
        ASSERT_TRUE(doc.Append(text, "list", false, false));
        // The first round creates "list", as the member is missing. Each text is appended at the
        // end, so count - 1 is the index of the one just added.
        EXPECT_EQ(doc.GetArrayItemText(doc.GetCount("list") - 1, "list", false), text);
    }
    // The value is the three characters a, backslash, n. The backslash is written bare, so the
    // JSON holds \n, which a JSON reader takes as a line feed.
    ASSERT_TRUE(doc.SetValue("w", "a\\n", false));
    EXPECT_EQ(doc.GetJson("w"), "\"a\\n\"");
}

TEST(JsonDocumentWrite, SetValueMergesIntoObjects) {
    JsonDocument doc =
        Parsed(R"({"s":"x","b":true,"o":{"k":1,"keep":2,"deep":{"a":1}},"arr":[1],"n":5,"z":null,)"
               R"("oa":{"x":1},"ao":[1]})");
    // With the last argument true the text is parsed as JSON. Objects are merged member by member
    // at all depths, so "keep" and "deep.a" stay, and new members go to the end. Arrays in the
    // merged object are appended to: [1] and [2,[3]] give [1,2,[3]]. Where the kinds differ, as in
    // "oa" and "ao", the new value replaces the old.
    ASSERT_TRUE(doc.SetValue("",
                             R"({"s":"y","b":false,"o":{"k":9,"new":3,"deep":{"b":2}},)"
                             R"("arr":[2,[3]],"n":6,"z":"now","oa":[1],"ao":{"y":1},"add":"z"})",
                             true));
    EXPECT_EQ(doc.ToJson(),
              R"({"s":"y","b":false,"o":{"k":9,"keep":2,"deep":{"a":1,"b":2},"new":3},)"
              R"("arr":[1,2,[3]],"n":6,"z":"now","oa":[1],"ao":{"y":1},"add":"z"})");

    ASSERT_TRUE(doc.SetValue("o.deep", R"({"c":3})", true));
    EXPECT_EQ(doc.GetJson("o.deep"), R"({"a":1,"b":2,"c":3})");
    // Anything that is not an object is replaced.
    ASSERT_TRUE(doc.SetValue("s", R"({"x":1})", true));
    EXPECT_EQ(doc.GetJson("s"), R"({"x":1})");
    ASSERT_TRUE(doc.SetValue("o.deep", "[1]", true));
    EXPECT_EQ(doc.GetJson("o.deep"), "[1]");
    // As a value null is accepted, although Parse refuses it as a whole document.
    ASSERT_TRUE(doc.SetValue("fresh", "null", true));
    EXPECT_EQ(doc.GetJson("fresh"), "null");

    // A refused update must leave the document exactly as it was, so the text is kept here and
    // compared after all the failures.
    const std::string before = doc.ToJson();
    for (const char* bad : {"", "{", "{'a':1}", "nul"})
        EXPECT_FALSE(doc.SetValue("n", bad, true));
    // Only the last step of a path may be new; its parent must exist. By now "s" is {"x":1}, so
    // "s.x" is a number and can hold no member, and "s[0]" fails because "s" is no array.
    EXPECT_FALSE(doc.SetValue("missing.child", "1", false));
    EXPECT_FALSE(doc.SetValue("s.x.y", "1", false));
    EXPECT_FALSE(doc.SetValue("arr[9]", "1", false));
    EXPECT_FALSE(doc.SetValue("s[0]", "1", false));
    EXPECT_FALSE(doc.SetValue("a..b", "1", false));
    EXPECT_EQ(doc.ToJson(), before);

    ASSERT_TRUE(doc.SetValue("arr[0]", "one", false));
    ASSERT_TRUE(doc.SetNumber("o.n", 12.5));
    EXPECT_EQ(doc.GetText("arr[0]"), "one");
    EXPECT_EQ(doc.GetText("o.n"), "12.5");

    // The empty path replaces (or merges into) the root, also an absent one.
    JsonDocument empty;
    // The result is ignored on purpose: the call returns false, but it is the way to get an absent
    // root.
    empty.Parse("");
    ASSERT_TRUE(empty.SetValue("", R"({"a":1})", true));
    EXPECT_EQ(empty.ToJson(), R"({"a":1})");
    empty.Parse("");
    // An absent root is not an empty object, so a member cannot be set on it. On a new document,
    // whose root is {}, it could be.
    EXPECT_FALSE(empty.SetValue("a", "1", false));
}

TEST(JsonDocumentWrite, ArraysAppendSetAndRemove) {
    JsonDocument doc = Parsed(R"({"list":[1,2,3],"s":"text"})");
    // The third argument says whether the text is JSON, the fourth whether it goes to the front.
    // So 0 lands before 1, and "x" is added as a text at the end.
    ASSERT_TRUE(doc.Append("0", "list", true, true));
    ASSERT_TRUE(doc.Append(R"({"k":"v"})", "list", true, false));
    ASSERT_TRUE(doc.Append("x", "list", false, false));
    EXPECT_EQ(doc.GetJson("list"), R"([0,1,2,3,{"k":"v"},"x"])");
    // A non-array (or a missing member) becomes an empty array first.
    ASSERT_TRUE(doc.Append("1", "s", true, false));
    ASSERT_TRUE(doc.Append("a", "new", false, true));
    EXPECT_EQ(doc.GetJson("s"), "[1]");
    EXPECT_EQ(doc.GetJson("new"), R"(["a"])");
    EXPECT_FALSE(doc.Append("{", "list", true, false));
    EXPECT_FALSE(doc.Append("1", "missing.x", true, false));

    // The item is replaced, not merged: {"k":"v"} at index 4 becomes [9]. The list has 6 items, so
    // index 6 is just past the end and is refused, as setting an item does not extend the array.
    ASSERT_TRUE(doc.SetArrayItem(4, "list", "[9]", true));
    EXPECT_EQ(doc.GetText("list[4]"), "9");
    EXPECT_FALSE(doc.SetArrayItem(6, "list", "1", true));
    EXPECT_FALSE(doc.SetArrayItem(-1, "list", "1", true));
    EXPECT_FALSE(doc.SetArrayItem(0, "s.x", "1", true));

    // Later items move down by one. Five remain, with indexes 0 to 4, which is why removing index
    // 5 fails next.
    ASSERT_TRUE(doc.RemoveArrayItem(1, "list"));
    EXPECT_EQ(doc.GetJson("list"), R"([0,2,3,[9],"x"])");
    EXPECT_FALSE(doc.RemoveArrayItem(5, "list"));
    EXPECT_FALSE(doc.RemoveArrayItem(0, "new.x"));
    EXPECT_EQ(doc.GetCount("list"), 5);

    EXPECT_TRUE(doc.Remove("new"));
    // Removing a member that is not there succeeds, since the wanted state is reached, but its
    // parent has to exist. The root cannot be removed; Clear resets it.
    EXPECT_TRUE(doc.Remove("absent"));
    EXPECT_FALSE(doc.Remove("absent.child"));
    EXPECT_FALSE(doc.Remove(""));
    EXPECT_EQ(doc.ToJson(), R"({"list":[0,2,3,[9],"x"],"s":[1]})");

    JsonDocument root = Parsed("[1]");
    ASSERT_TRUE(root.Append("2", "", true, false));
    ASSERT_TRUE(root.RemoveArrayItem(0, ""));
    EXPECT_EQ(root.ToJson(), "[2]");
    // Clear gives an empty object even when the root was an array.
    EXPECT_TRUE(root.Clear());
    EXPECT_EQ(root.ToJson(), "{}");
}

TEST(JsonDocumentRead, TypesNumbersNamesAndLeaves) {
    const JsonDocument doc =
        Parsed(R"({"b":true,"n":-2.5,"o":{"x":1},"a":[1,"2"],"t":"0x10","nul":null,)"
               R"("tree":{"a":"t","b":[1,null,{"c":false,"d":[2,3]}],"e":4.5},"blank":" "})");
    // A null member counts as missing and not existing here, though GetObject still shows it as
    // null. GetNumber gives 1 for true, converts text including hex ("0x10" is 16), and gives 0
    // for objects, arrays, missing values and text that is no number, such as "t".
    struct TypeCase {
        const char* path;
        int type;
        double number;
        bool exists;
    } cases[] = {
        {"b", JsonDocument::kBoolean, 1, true},    {"n", JsonDocument::kNumber, -2.5, true},
        {"o", JsonDocument::kObject, 0, true},     {"a", JsonDocument::kArray, 0, true},
        {"a[1]", JsonDocument::kText, 2, true},    {"t", JsonDocument::kText, 16, true},
        {"nul", JsonDocument::kMissing, 0, false}, {"zz", JsonDocument::kMissing, 0, false},
        {"blank", JsonDocument::kText, 0, true},   {"tree.a", JsonDocument::kText, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.GetType(c.path), c.type) << c.path;
        EXPECT_EQ(doc.GetNumber(c.path), c.number) << c.path;
        EXPECT_EQ(doc.Exists(c.path), c.exists) << c.path;
    }
    EXPECT_EQ(Parsed("[7]").GetNumber(""), 7);

    // The old entry shows that the output list is emptied before it is filled, also when there are
    // no names to report.
    Texts names{"stale"};
    EXPECT_EQ(doc.GetMemberNames("tree", names), 3);
    EXPECT_EQ(names, (Texts{"a", "b", "e"}));
    EXPECT_EQ(doc.GetMemberNames("a", names), 0);
    EXPECT_TRUE(names.empty());

    Texts values;
    // Without descending, just the direct values "a" and "e" count, and the array "b" is skipped.
    // With it, values come depth first in document order, and null is left out: t, 1, false, 2, 3,
    // 4.5.
    EXPECT_EQ(doc.GetLeafValues("tree", false, values), 2);
    EXPECT_EQ(values, (Texts{"t", "4.5"}));
    EXPECT_EQ(doc.GetLeafValues("tree", true, values), 6);
    EXPECT_EQ(values, (Texts{"t", "1", "false", "2", "3", "4.5"}));
    EXPECT_EQ(doc.GetLeafValues("tree.a", true, values), 0);
    EXPECT_TRUE(values.empty());

    EXPECT_EQ(doc.GetArrayItemText(1, "a", false), "2");
    // With false as last argument only a text item is returned, so the number 1 gives "". With
    // true the item is written as JSON, so the text 2 keeps its quotes.
    EXPECT_EQ(doc.GetArrayItemText(0, "a", false), "");
    EXPECT_EQ(doc.GetArrayItemText(0, "a", true), "1");
    EXPECT_EQ(doc.GetArrayItemText(1, "a", true), "\"2\"");
    EXPECT_EQ(doc.GetArrayItemText(2, "a", true), "");
}

TEST(JsonDocumentLimits, DeepNestingRefused) {
    JsonDocument doc;
    const int limit = JsonDocument::kMaxDepth;
    // The limit itself is still allowed, and writing and copying must cope with that depth too.
    // One level more is refused.
    EXPECT_TRUE(doc.Parse(Nested(limit)));
    EXPECT_EQ(doc.ToJson(), Nested(limit));
    const JsonDocument copy = doc.GetObject("");
    EXPECT_EQ(copy.ToJson(), Nested(limit));
    EXPECT_EQ(doc.GetText(""), "");

    EXPECT_FALSE(doc.Parse(Nested(limit + 1)));
    EXPECT_EQ(doc.ToJson(), "null");
    // Millions of open brackets must be refused by the depth limit; a reader that recursed once
    // per bracket would run out of stack first.
    EXPECT_FALSE(doc.Parse(std::string(4 << 20, '[')));
    EXPECT_FALSE(doc.Parse(std::string(1 << 20, '{')));
    EXPECT_EQ(doc.ToJson(), "null");

    // Brackets inside texts do not count.
    const std::string brackets(10000, '[');
    // The text begins with an escaped quote. A depth count that took it for the end of the text
    // would count the 10000 brackets after it and refuse the document.
    EXPECT_TRUE(doc.Parse("{\"s\":\"\\\"" + brackets + "\"}"));
    EXPECT_EQ(doc.GetText("s"), "\"" + brackets);

    // Updates cannot build a deeper document either.
    EXPECT_TRUE(doc.Parse(R"({"a":{}})"));
    // The root object is one level, so limit - 1 inside it reaches the limit exactly, and
    // Nested(limit) goes one over.
    EXPECT_TRUE(doc.SetValue("b", Nested(limit - 1), true));
    EXPECT_FALSE(doc.SetValue("b", Nested(limit), true));
    // Depth counts from the root even when merging: root and "a" are two levels, and limit - 1
    // more under "x" make limit + 1.
    EXPECT_FALSE(doc.SetValue("a", "{\"x\":" + Nested(limit - 1) + "}", true));
    // The new array "c" is a level of its own: 1 + 1 + (limit - 1) is one too many, while limit -
    // 2 in the next line fits.
    EXPECT_FALSE(doc.Append(Nested(limit - 1), "c", true, false));
    EXPECT_TRUE(doc.Append(Nested(limit - 2), "c", true, false));
}

TEST(JsonDocumentRead, NumbersOutOfRangeAndLoneSurrogatesReadAsTheScriptEngineReadsThem) {
    // A number too large for a double reads as Infinity and is written as null, and one too small
    // becomes 0. A lone surrogate reads as "?", and so does a full pair that GBK cannot hold.
    struct Case {
        std::string text;
        const char* member;  // read with GetText
        const char* rendered;
        const char* json;  // ToJson of the whole document
    } cases[] = {
        {R"({"status":1,"n":1e400})", "n", "Infinity", R"({"status":1,"n":null})"},
        {R"({"status":1,"n":-1.5E+999})", "n", "-Infinity", R"({"status":1,"n":null})"},
        {R"({"status":1,"n":[1e-400,2e308,3]})", "n", "0,Infinity,3",
         R"({"status":1,"n":[0,null,3]})"},
        {R"({"status":1,"n":1)" + std::string(400, '0') + "}", "n", "Infinity",
         R"({"status":1,"n":null})"},
        {R"({"status":1,"n":"a\ud83d"})", "n", "a?", R"({"status":1,"n":"a?"})"},
        {R"({"status":1,"n":"\ude00b\ud83d\ude00"})", "n", "?b?", R"({"status":1,"n":"?b?"})"},
        // An escaped backslash before "ud83d" is no escape, and "1e400" inside a text is text.
        {R"({"status":1,"n":"\\ud83d 1e400","m":1e400})", "n", "\\ud83d 1e400",
         R"({"status":1,"n":"\\ud83d 1e400","m":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonDocument doc;
        EXPECT_TRUE(doc.Parse(c.text));
        // One value out of range must not cost the rest of the document, so the member before it
        // is read as well.
        EXPECT_EQ(doc.GetText("status"), "1");
        EXPECT_EQ(doc.GetText(c.member), c.rendered);
        EXPECT_EQ(doc.ToJson(), c.json);
    }
    // A whole document that is such a number reads as Infinity and writes as
    // the script engine writes it, "null" (which, read back, is no document).
    JsonDocument whole;
    EXPECT_TRUE(whole.Parse("8888e1247"));
    EXPECT_EQ(whole.GetText(""), "Infinity");
    EXPECT_EQ(whole.ToJson(), "null");
    EXPECT_FALSE(JsonDocument().Parse(whole.ToJson()));
    // Text that is not JSON stays refused.
    JsonDocument doc;
    // Accepting such values does not loosen the grammar: a trailing comma and a text without its
    // closing quote are still refused.
    EXPECT_FALSE(doc.Parse(R"({"n":1e400,})"));
    EXPECT_FALSE(doc.Parse(R"({"n":"\ud83d)"));
}
