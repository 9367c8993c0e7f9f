/*
 * Checks the parsing of the recipient box, where a line holds name, phone, address and order
 * number, and the way back from rows to text. CheckRecipientText normalizes the commas, splits the
 * lines and returns the rows, the rewritten box text and a message that is empty on success. It
 * stops at the first bad line but keeps the rows before it. RowToRecipientLine and ReceiptText
 * then turn rows into lines again, so both directions have to agree on the format.
 */
#include "workspace/RecipientLines.h"

#include <gtest/gtest.h>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

const std::string kPhone = "13800138000";

// The functions under test work on GBK bytes while this source is UTF-8, so literals with Chinese
// text or full-width signs have to be converted first.
std::string Line(std::string_view utf8) {
    return Gbk(utf8);
}

// The address is split at spaces: the first three pieces are province, city and district, and
// whatever follows is joined into the street, so "文三路 100号" loses its space.
TEST(CheckRecipientText, GoodLineGivesTheRowWithStreetPiecesJoined) {
    const RecipientCheck check =
        CheckRecipientText(Line("张三,13800138000,浙江省 杭州市 西湖区 文三路 100号,123"));
    ASSERT_EQ(check.message, "");
    ASSERT_EQ(check.rows.size(), 1u);
    const RecipientRow expected{Gbk("张三"),   kPhone,        Gbk("浙江省"),
                                Gbk("杭州市"), Gbk("西湖区"), Gbk("文三路100号"),
                                "123"};
    EXPECT_EQ(check.rows[0], expected);
}

// The outer spaces go as well, the full-width one at the end included.
TEST(CheckRecipientText, FullWidthCommasBecomeAsciiInRowsAndBox) {
    const RecipientCheck check =
        CheckRecipientText(Line("  张三，13800138000，浙江省 杭州市 西湖区 文三路，123　"));
    ASSERT_EQ(check.rows.size(), 1u);
    EXPECT_EQ(check.rows[0].name, Gbk("张三"));
    EXPECT_EQ(check.boxText, Line("张三,13800138000,浙江省 杭州市 西湖区 文三路,123"));
}

TEST(CheckRecipientText, FullWidthAndAsciiCommasMixedAcrossAndWithinLines) {
    struct Case {
        const char* name;
        const char* box;       // UTF-8, lines joined by CRLF
        const char* expected;  // UTF-8: the box as the check writes it back
        std::size_t rows;
        const char* message;  // UTF-8, "" for none
    } cases[] = {
        {"AllFullWidth",
         "张三，138，浙江省 杭州市 西湖区 路，1\r\n李四，139，江苏省 南京市 鼓楼区 路，2",
         "张三,138,浙江省 杭州市 西湖区 路,1\r\n李四,139,江苏省 南京市 鼓楼区 路,2", 2, ""},
        {"MixedLines",
         "张三,138,浙江省 杭州市 西湖区 路,1\r\n李四，139，江苏省 南京市 鼓楼区 路，2",
         "张三,138,浙江省 杭州市 西湖区 路,1\r\n李四,139,江苏省 南京市 鼓楼区 路,2", 2, ""},
        {"MixedWithinALine", "张三，138,浙江省 杭州市 西湖区 路，1\r\n",
         "张三,138,浙江省 杭州市 西湖区 路,1\r\n", 1, ""},
        {"FullWidthInsideAField", "张三，，138，浙江省 杭州市 西湖区 路，1",
         "张三,,138,浙江省 杭州市 西湖区 路,1", 0,
         "地址逗号数量不对:张三,,138,浙江省 杭州市 西湖区 路,1"},
        {"OnlyCommas", "，，，\r\n张三，138，浙江省 杭州市 西湖区 路，1",
         ",,,\r\n张三,138,浙江省 杭州市 西湖区 路,1", 0, "地址逗号数量不对:,,,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecipientCheck check = CheckRecipientText(Gbk(c.box));
        // Commas are replaced in the whole box before any line is judged: in OnlyCommas the first
        // line already fails, yet the second comes back with ASCII commas.
        EXPECT_EQ(check.boxText, Gbk(c.expected));
        EXPECT_EQ(check.rows.size(), c.rows);
        EXPECT_EQ(check.message, Gbk(c.message));
    }
    // Index 1 is MixedLines; reordering the table would point this check at another case.
    const RecipientCheck mixed = CheckRecipientText(Gbk(cases[1].box));
    ASSERT_EQ(mixed.rows.size(), 2u);
    const RecipientRow second{Gbk("李四"), "139", Gbk("江苏省"), Gbk("南京市"), Gbk("鼓楼区"),
                              Gbk("路"),   "2"};
    EXPECT_EQ(mixed.rows[1], second);
}

TEST(CheckRecipientText, CommaReplacementKeepsOtherDoubleByteCharactersWhole) {
    // 拢 is C2 A3 and 珊 is C9 BA... a trail byte A3 followed by a lead byte AC
    // must not be taken for a full-width comma.
    const std::string text = std::string("\xC2\xA3\xAC\xA1", 4);
    EXPECT_EQ(NormalizeCommas(text), text);
    // The literal is split because a hex escape takes in every hex digit that follows, and the "b"
    // would become part of \xAC.
    EXPECT_EQ(NormalizeCommas("a\xA3\xAC"
                              "b"),
              "a,b");
}

// The number of pieces is checked before their content. Two spaces after the province give four
// address pieces, enough to pass the count, and only then does the empty city fail; three pieces
// fail on the count itself.
TEST(CheckRecipientText, BadLinesStopWithTheirMessageAndKeepEarlierRows) {
    struct Case {
        const char* line;     // UTF-8
        const char* message;  // UTF-8 prefix
    } cases[] = {
        {"张三,138,浙江省 杭州市 西湖区 路", "地址逗号数量不对:"},
        {"张三,138,浙江省 杭州市 西湖区 路,1,2", "地址逗号数量不对:"},
        {"张三,138,浙江省 杭州市 西湖区 路,", "地址逗号数量不对:"},  // trailing piece dropped
        {"张三,138,浙江省 杭州市 西湖区,1", "地址空格不对:"},
        {"张三,138,浙江省  杭州市 西湖区,1", "地址格式不对:"},  // two spaces: empty city
        {" ,138,浙江省 杭州市 西湖区 路,1", "地址格式不对:"},
        {"张三,　,浙江省 杭州市 西湖区 路,1", "地址格式不对:"},
        {"张三,138, 杭州市 西湖区 路 ,1", "地址空格不对:"},  // trimmed: 3 pieces
        {"张三,138,浙江省 杭州市 　 路,1", "地址格式不对:"},
        {"a,b", "地址逗号数量不对:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string good = Line("李四,139,江苏省 南京市 鼓楼区 中山路,9");
        const std::string bad = Line(c.line);
        const std::string after = Line("王五,137,上海市 上海市 黄浦区 南京路,8");
        const RecipientCheck check = CheckRecipientText(good + "\r\n" + bad + "\r\n" + after);
        // The message ends with the offending line in full, so the user can find it in the box.
        EXPECT_EQ(check.message, Gbk(c.message) + bad);
        // The line after the bad one is valid, so a count of one shows that reading stopped there.
        ASSERT_EQ(check.rows.size(), 1u);
        EXPECT_EQ(check.rows[0].name, Gbk("李四"));
    }
}

TEST(CheckRecipientText, EdgeTextsAccepted) {
    // Two trailing commas: an empty fourth field.
    RecipientCheck check = CheckRecipientText(Line("张三,138,浙江省 杭州市 西湖区 路,,"));
    EXPECT_EQ(check.message, "");
    ASSERT_EQ(check.rows.size(), 1u);
    EXPECT_EQ(check.rows[0].orderNumber, "");

    // Blank lines and lines of spaces are skipped.
    check = CheckRecipientText(Line("a,1,p c d s,1\r\n\r\n   \r\n　\r\nb,2,p c d s,2\r\n"));
    EXPECT_EQ(check.message, "");
    ASSERT_EQ(check.rows.size(), 2u);
    EXPECT_EQ(check.rows[1].name, "b");

    // A box of nothing but spaces is no error, so an empty message does not promise that there are
    // rows.
    for (const std::string& empty : {std::string(), std::string("   "), Gbk("　　")}) {
        check = CheckRecipientText(empty);
        EXPECT_EQ(check.message, "");
        EXPECT_TRUE(check.rows.empty());
        EXPECT_EQ(check.boxText, "");
    }
}

TEST(CheckRecipientText, OddBytesNeverCrash) {
    // NUL, tabs, lone CR and LF stay inside their line; the line is judged
    // like any other.
    constexpr char kOdd[] = "a\tb,1\n2,p c\rx d s,\0z\r\n";
    // The explicit length carries the embedded NUL into the string, which would otherwise end
    // there; the minus one leaves out the literal's own terminator.
    const RecipientCheck check = CheckRecipientText(std::string(kOdd, sizeof kOdd - 1));
    EXPECT_EQ(check.message, "");
    ASSERT_EQ(check.rows.size(), 1u);
    EXPECT_EQ(check.rows[0].name, "a\tb");
    // Only CR and LF together end a line, so a lone LF stays inside the phone.
    EXPECT_EQ(check.rows[0].phone, "1\n2");
    EXPECT_EQ(check.rows[0].city, "c\rx");
    EXPECT_EQ(check.rows[0].orderNumber, std::string("\0z", 2));
    EXPECT_EQ(CheckRecipientText("lone\r").message, Gbk("地址逗号数量不对:") + "lone\r");

    // A lone lead byte at the end.
    EXPECT_EQ(CheckRecipientText("a,1,p c d s,\xD6").rows.size(), 1u);
}

// About 10 MB of text: nothing may be cut short, and the final CRLF must not add a row.
TEST(CheckRecipientText, ManyLongLines) {
    std::string text;
    const std::string longStreet(10000, 'x');
    for (int i = 0; i < 1000; ++i)
        text += "n,1,p c d " + longStreet + "," + std::to_string(i) + "\r\n";
    const RecipientCheck check = CheckRecipientText(text);
    ASSERT_EQ(check.rows.size(), 1000u);
    EXPECT_EQ(check.rows[999].orderNumber, "999");
    EXPECT_EQ(check.rows[0].street, longStreet);
}

TEST(RecipientLines, RowToLineAndReceiptOfCheckedRowsOnly) {
    const std::vector<RecipientRow> rows{
        {"a", "1", "p", "c", "d", "s1", "o1"},
        {"b", "2", "p", "c", "d", "s2", ""},
        {"c", "3", "p", "c", "d", "s3", "o3"},
    };
    EXPECT_EQ(RowToRecipientLine(rows[0]), "a,1,p c d s1,o1");
    // Each receipt line ends in CRLF, the last one too, whereas a single line from
    // RowToRecipientLine has none.
    EXPECT_EQ(ReceiptText(rows, {true, false, true}), "a,1,p c d s1,o1\r\nc,3,p c d s3,o3\r\n");
    EXPECT_EQ(ReceiptText(rows, {false, false, false}), "");
    // A street typed with spaces goes out joined.
    const RecipientCheck check = CheckRecipientText("a,1,p c d s t u,o");
    // The output need not equal the typed line, but reading it again gives the same row, as "stu"
    // is now one piece.
    EXPECT_EQ(RowToRecipientLine(check.rows.at(0)), "a,1,p c d stu,o");
}

}  // namespace
}  // namespace tovanu
