// The parsers of marketplace pages and the small rules of the shop client,
// on pages made here: the consignment form body, the recipient line of an
// order-detail page, whole-number matching and the dump file name.
#include <gtest/gtest.h>

#include "data/Charset.h"
#include "shop/ConsignForm.h"
#include "shop/DumpFileName.h"
#include "shop/OrderDetail.h"
#include "shop/OrderNumberIndex.h"

namespace tovanu {
namespace {

// The tests compare exact output for small hand-made inputs, mostly in tables that pair an input
// with its expected result. FieldValue picks one field out of a form body and returns "<absent>"
// for a missing one, so a missing field differs from an empty one; DetailPage wraps a script in a
// page. Chinese text in expected results is written as GBK bytes, except in two form fields that
// go out as UTF-8.
std::string FieldValue(const std::string& body, const std::string& name) {
    // The leading '&' keeps a name from matching the tail of a longer one, such as "Id=" inside
    // "tradeId=". The first field has no '&' before it, so it is handled apart.
    const std::string key = (body.starts_with(name + "=") ? "" : "&") + name + "=";
    const auto at = body.starts_with(name + "=") ? 0 : body.find(key);
    if (at == std::string::npos) return "<absent>";
    const auto start = at + key.size();
    // For the last field find gives npos; the count is then huge and substr stops at the end of
    // the body.
    return body.substr(start, body.find('&', start) - start);
}

TEST(ConsignFormBody, CopiesTheFieldsAndSetsTheOfflineAction) {
    const std::string page =
        "<html><head><script>var orderId = \"123\";</script></head><body><form>"
        "<input name='source' value='a b'>"
        "<input name='tradeId' value='1'><input name='tradeId' value='2'>"
        "<input name='courierName' value='\xD5\xC5 &amp; &quot;x&quot;'>"  // 张 & "x"
        "<input name='branchName'>"
        "<input name='event_submit_do_submit_oversea' value='\xD5\xC5 1'>"
        "<input name='_fmw.re._0.dd' value='\xD5\xC5 aZ9-.'>"
        "</form></body></html>";
    const std::string body = ConsignFormBody(page, "wuliu.example.test");
    // callUrl is not on the page but still goes out, empty and in its place. A space becomes %20,
    // not '+'.
    ASSERT_TRUE(body.starts_with("source=a%20b&callUrl=&"));
    EXPECT_EQ(FieldValue(body, "tradeId"), "1") << "the first element of a name counts";
    // Entities are decoded before encoding: &amp; becomes '&' and then %26. The GBK bytes D5 C5 go
    // out unchanged as %D5%C5.
    EXPECT_EQ(FieldValue(body, "courierName"), "%D5%C5%20%26%20%22x%22");
    EXPECT_EQ(FieldValue(body, "branchName"), "");
    // This field is converted to UTF-8 first, so the same character D5 C5 goes out as E5 BC A0.
    EXPECT_EQ(FieldValue(body, "event_submit_do_submit_oversea"), "%E5%BC%A0%201");
    // Also UTF-8, and here even letters, digits, '-' and '.' are escaped: 'a' becomes %61.
    EXPECT_EQ(FieldValue(body, "_fmw.re._0.dd"), "%E5%BC%A0%20%61%5A%39%2D%2E");
    EXPECT_NE(body.find("&event_submit_do_online_consign=&event_submit_do_offline_consign=1&"),
              std::string::npos);
    // The host in this value is the second argument of ConsignFormBody, not something read from
    // the page.
    EXPECT_NE(body.find("&J_SetUrl=%2F%2Fwuliu.example.test%2Fuser%2Fconsign_setting.htm"
                        "%3Ftab_source%3DsetDefCompanies&offlineNewFlag="),
              std::string::npos);
    // The page has no orderId input; 123 comes from the script variable and closes the body.
    EXPECT_TRUE(body.ends_with("&companyName=&orderId=123"));
    EXPECT_EQ(ConsignFieldNames().size(), 98u);
}

TEST(ConsignFormBody, PagesThatAreNoFormGiveNothingAndNeverFail) {
    std::string manyFields = "<script>var orderId = 5;</script><form>";
    for (int i = 0; i < 5000; ++i)
        manyFields += "<input name='f" + std::to_string(i) + "' value='" + std::to_string(i) + "'>";
    // What decides `built` is a finished `var orderId = ...;`, with or without quotes around the
    // number. Once it is there, a cut-off input tag or megabytes of '<' still give a body.
    const struct {
        const char* what;
        std::string page;
        bool built;
    } cases[] = {
        {"no marker", "<form><input name='source' value='1'></form>", false},
        {"marker without end", "<script>var orderId = \"1\"", false},
        {"JSON", "{\"orderId\": 1}", false},
        {"empty", "", false},
        {"truncated tag", "<script>var orderId = 7;</script><input name='source' value='x", true},
        {"thousands of fields", manyFields, true},
        {"megabytes of junk", "var orderId = 9;" + std::string(3 << 20, '<'), true},
    };
    for (const auto& c : cases) {
        const std::string body = ConsignFormBody(c.page, "h");
        EXPECT_EQ(!body.empty(), c.built) << c.what;
        if (c.built) {
            EXPECT_TRUE(body.starts_with("source=")) << c.what;
        }
    }
}

std::string DetailPage(const std::string& script) {
    return "<html><head><script>" + script + "</script></head><body></body></html>";
}

TEST(RecipientLineFromDetail, CutsTheAddressOutOfTheScript) {
    // 张三，139，浙江省 杭州市，310000 with \u escapes, escaped once more in the string.
    const std::string data =
        "var data = JSON.parse('{\\\"tabs\\\":[{\\\"content\\\":{\\\"address\\\":"
        "\\\"\\\\u5f20\\\\u4e09\\\\uff0c139\\\\uff0c\\\\u6d59\\\\u6c5f\\\\u7701 "
        "\\\\u676d\\\\u5dde\\\\u5e02\\\\uff0c310000\\\"}}]}');";
    // The script string and then the JSON each undo one level of escapes. Full-width commas become
    // ASCII ones, and the last piece, 310000, gives way to the order number 42.
    EXPECT_EQ(RecipientLineFromDetail(DetailPage(data), "42"),
              "\xD5\xC5\xC8\xFD,139,\xD5\xE3\xBD\xAD\xCA\xA1 \xBA\xBC\xD6\xDD\xCA\xD0,42");
}

TEST(RecipientLineFromDetail, UnusableDataGivesNoLineOrAnEmptyOne) {
    const std::string address = "{\"tabs\":[{\"content\":{\"address\":\"a\\uff0cb\\uff0cc\"}}]}";
    // `nullopt` means the page does not hold exactly one complete `var data = JSON.parse('...');`
    // block. An empty line means the block was found but no address came out of it. In the
    // line-break row CR and LF each become a space, so the line stays a single one.
    const struct {
        const char* what;
        std::string page;
        std::optional<std::string> line;
    } cases[] = {
        {"plain", DetailPage("var data = JSON.parse('" + address + "');"), "a,b,1"},
        {"no block", DetailPage("var other = 1;"), std::nullopt},
        {"two blocks",
         DetailPage("var data = JSON.parse('" + address + "');var data = JSON.parse('{}');"),
         std::nullopt},
        {"not JSON", DetailPage("var data = JSON.parse('<html>');"), ""},
        {"no address", DetailPage("var data = JSON.parse('{\"tabs\":[]}');"), ""},
        {"broken escapes", DetailPage("var data = JSON.parse('{\\\"tabs\\u12\\x');"), ""},
        {"truncated", DetailPage("var data = JSON.parse('{\"tabs\":[{\"content\":{\"addr"),
         std::nullopt},
        {"line break in a piece",
         DetailPage("var data = JSON.parse('{\"tabs\":[{\"content\":{\"address\":"
                    "\"a\\\\r\\\\nb\\uff0cc\\uff0cd\"}}]}');"),
         "a  b,c,1"},
        {"megabytes", "var data = JSON.parse('" + std::string(4 << 20, '[') + "');", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecipientLineFromDetail(c.page, "1"), c.line) << c.what;
}

TEST(OrderNumberIndex, MatchesWholeNumbersOnly) {
    // A hit counts only if no digit runs on at either side: "912" fails inside 9123456, and "z
    // w,9" fails because 123456 follows. Text without digits, such as "x y", is found too.
    OrderNumberIndex index("a,1,x y z w,9123456\r\nb,2,x y z w,123\r\n\xD6\xD0 77");
    const struct {
        const char* number;
        bool present;
    } cases[] = {
        {"123", true},       {"9123456", true}, {"12345", false}, {"912", false},
        {"77", true},        {"7", false},      {"", false},      {"x y", true},
        {"w,9123456", true}, {"z w,9", false},  {"23", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.Contains(c.number), c.present) << c.number;

    // Text appended to the box, also when a run of digits goes on across it.
    index.Append("8\r\n");
    EXPECT_FALSE(index.Contains("77"));
    EXPECT_TRUE(index.Contains("778"));
    index.Append("c,3,x y z w,555\r\n");
    EXPECT_TRUE(index.Contains("555"));

    // The box read again: text added at its end joins, any other change counts in full.
    index.Update("a,1,x y z w,9123456\r\nb,2,x y z w,123\r\n\xD6\xD0 778\r\nc,3,x y z w,555\r\n44");
    EXPECT_TRUE(index.Contains("44"));
    EXPECT_TRUE(index.Contains("555"));
    // This does not continue the old text, so it replaces it and the earlier numbers are
    // forgotten.
    index.Update("d,4,x y z w,66\r\n");
    EXPECT_TRUE(index.Contains("66"));
    EXPECT_FALSE(index.Contains("555"));
    EXPECT_FALSE(index.Contains("123"));
}

TEST(DumpFileName, NeverLeavesTheDirectory) {
    // Each byte other than a letter, digit, '-' or '_' becomes '_', so "../../" gives six
    // underscores and a two-byte Chinese character two. Windows device names get a leading '_' in
    // either case. COM10 is no device name, and nul.txt stops being one once its dot is replaced.
    const struct {
        const char* tradeId;
        const char* name;
    } cases[] = {
        {"3561201987654321001", "3561201987654321001.html"},
        {"a-b_C", "a-b_C.html"},
        {"../../etc/passwd", "______etc_passwd.html"},
        {"..\\..\\x", "______x.html"},
        {"C:x", "C_x.html"},
        {"\xD6\xD0", "__.html"},
        {"con", "_con.html"},
        {"COM1", "_COM1.html"},
        {"LPT9", "_LPT9.html"},
        {"COM10", "COM10.html"},
        {"nul.txt", "nul_txt.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DumpFileName(c.tradeId), c.name) << c.tradeId;
}

}  // namespace
}  // namespace tovanu
