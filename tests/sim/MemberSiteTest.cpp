// The member site's own rules, driven through MemberSite::Handle without a
// network: signing, charging, order state, lookup and the member centre.
#include "sim/MemberSite.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <string>

#include "data/Encoding.h"

namespace tovanu::sim {
namespace {

using nlohmann::json;

// Unix seconds as decimal text, the form the API's time field takes. The text is also hashed into
// the token, so a caller keeps one result and uses it for both the signature and the field; two
// calls could fall on either side of a second and no longer match.
std::string Now(long long offsetSeconds = 0) {
    return std::to_string(static_cast<long long>(std::time(nullptr)) + offsetSeconds);
}

// Formats in the time zone of the process. strftime returns the number of characters written
// without the terminator, which gives the string its length, and 0 if the result does not fit the
// buffer, which gives an empty string.
std::string LocalTime(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[64];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
}

// GoogleTest builds a new fixture for each test, so every test starts from the seeded site with a
// balance of 500.00 and no orders placed, and nothing one test charges or stores reaches another.
class MemberSiteTest : public ::testing::Test {
protected:
    MemberSiteTest() : site_(DemoSeed(), nullptr, Options()) {}

    // Static because the constructor calls it while site_ is still being built.
    static MemberSiteOptions Options() {
        MemberSiteOptions options;
        // An hour is longer than the tests run, so orders stay at status "1" without a tracking
        // number until a test issues numbers itself or shortens the delay.
        options.trackingDelay = std::chrono::hours(1);
        return options;
    }

    // Passes a request to the site exactly as given, unsigned and unparsed. The default Accept
    // asks for JSON, which makes the login answer with a status object; a text/html value gets a
    // page or a redirect instead.
    SiteReply Raw(const std::string& path, const std::string& body,
                  const std::string& method = "POST", const std::string& cookie = {},
                  const std::string& accept = "application/json, text/javascript, */*") {
        // The fields are positional: method, path, body, cookie, the flag for a body over the size
        // limit, and Accept.
        return site_.Handle({method, path, body, cookie, false, accept});
    }

    // A request signed for the demo member, the endpoint's fields after it.
    json Post(const std::string& path, const std::string& fields = {}) {
        // Read once, because the signature and the time field must carry the same text.
        const std::string time = Now();
        std::string body = std::string("username=") + kDemoUserName +
                           "&token=" + MemberSite::Sign(kDemoUserName, kDemoPassword, time) +
                           "&time=" + time;
        // The fields are appended as they are, so a value holding spaces, commas, line breaks or
        // Chinese text must already be URL-encoded.
        if (!fields.empty()) body += "&" + fields;
        // json::parse throws on anything that is not valid JSON, so an HTML reply fails the test
        // here.
        return json::parse(Raw(path, body).body);
    }

    // Places one order per receipt line, each line being name, phone, address and a fourth field.
    // Only the receipt is encoded. The defaults are gift 11, which costs 1.50, and sender address
    // 101.
    json Order(const std::string& receipt, const std::string& typeId = "11",
               const std::string& delivery = "101") {
        return Post("/Api/immediately_order", "type_id=" + typeId + "&delivery=" + delivery +
                                                  "&receipt=" + UrlEncode(receipt, true));
    }

    // Reads the balance from the site itself rather than from a reply. The amount is in
    // hundredths, so 500.00 is 50000. The pointer is used without a check, which relies on the
    // demo member being in the seed.
    Fen Balance() { return site_.FindMember(kDemoUserName)->balance; }

    MemberSite site_;
};

TEST_F(MemberSiteTest, TokenIsMd5OfNamePasswordDigestAndTime) {
    const std::string time = Now();
    // Worked out here from the formula instead of through MemberSite::Sign, so a change to Sign
    // that broke the scheme would not go unnoticed.
    const std::string token = Md5Hex(std::string("demo") + Md5Hex("demo123") + time);
    const json reply =
        json::parse(Raw("/Api/userinfo", "username=demo&token=" + token + "&time=" + time).body);
    EXPECT_EQ(reply["status"], 1);
    EXPECT_EQ(reply["info"]["username"], "demo");
    EXPECT_EQ(reply["info"]["balance"], "500.00");
    EXPECT_EQ(reply["info"]["level"], "普通会员");
}

TEST_F(MemberSiteTest, RefusesEveryBadSignatureWithStatusZeroAndMessage) {
    const std::string time = Now();
    const std::string good = MemberSite::Sign("demo", "demo123", time);
    // Ten minutes to either side. Both tokens below are correct for their own time, so only the
    // check on the time's age can refuse them.
    const std::string stale = Now(-600);
    const std::string future = Now(600);
    // In order: wrong password, unknown member, too old, too new, a time that differs from the
    // signed one by a trailing "x", then each of the three fields missing in turn, and last bodies
    // that hold no usable fields.
    const std::string bodies[] = {
        "username=demo&token=" + MemberSite::Sign("demo", "wrong", time) + "&time=" + time,
        "username=nobody&token=" + MemberSite::Sign("nobody", "demo123", time) + "&time=" + time,
        "username=demo&token=" + MemberSite::Sign("demo", "demo123", stale) + "&time=" + stale,
        "username=demo&token=" + MemberSite::Sign("demo", "demo123", future) + "&time=" + future,
        "username=demo&token=" + good + "&time=" + time + "x",
        "username=demo&token=" + good,
        "username=demo&time=" + time,
        "token=" + good + "&time=" + time,
        "",
        "&&&==&",
        "\xFF\xFE\x00garbage",
    };
    // Three endpoints with eleven bodies each show that the signature is checked the same way
    // whatever the request asks for.
    for (const auto& path : {"/Api/userinfo", "/Api/lipin_info", "/Api/get_order"}) {
        for (const auto& body : bodies) {
            const json reply = json::parse(Raw(path, body).body);
            EXPECT_EQ(reply["status"], 0) << path << " " << body;
            EXPECT_FALSE(reply["msg"].get<std::string>().empty()) << path << " " << body;
        }
    }
}

// A lapsed login: every signed request is refused, the balance read too,
// until the client logs in again (the /Api/userinfo after a refusal); then
// the others are answered again.
TEST_F(MemberSiteTest, LapsedLoginRefusesSignedRequestsUntilTheNextLogin) {
    site_.LapseLogins();
    EXPECT_EQ(Post("/Api/get_address")["msg"], "签名验证失败，请重新登录");
    EXPECT_EQ(Post("/Api/lipin_info")["msg"], "签名验证失败，请重新登录");
    EXPECT_TRUE(site_.LoginsLapsed());
    EXPECT_EQ(Post("/Api/userinfo")["msg"], "登录成功");
    EXPECT_FALSE(site_.LoginsLapsed());
    EXPECT_EQ(Post("/Api/get_address")["status"], 1);

    site_.LapseLogins();
    EXPECT_EQ(Post("/Api/userinfo")["msg"], "签名验证失败，请重新登录") << "the first, refused";
    EXPECT_EQ(Post("/Api/userinfo")["msg"], "登录成功");
}

TEST_F(MemberSiteTest, RepliesAsPhpJsonWithEscapedChineseAndSlashes) {
    // The lambda is called on the spot so that one time value can serve both the token and the
    // field. Raw is used because the checks below need the reply's bytes before a JSON parser
    // undoes the escapes.
    const SiteReply reply = Raw("/Api/lipin_info", [&] {
        const std::string time = Now();
        return "username=demo&token=" + MemberSite::Sign("demo", "demo123", time) + "&time=" + time;
    }());
    EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass the comparison.
    for (const unsigned char c : reply.body)
        ASSERT_LT(c, 0x80) << reply.body;
    // The doubled backslashes make this look for the escape sequences as text, not for the
    // characters they stand for.
    EXPECT_NE(reply.body.find("\\u6d17\\u8863\\u7c89"), std::string::npos);  // 洗衣粉
    EXPECT_NE(reply.body.find("(100g)"), std::string::npos);
    const json gifts = json::parse(reply.body);
    // lipin_in holds the item_id of the member's default gift, here the second in the list. Ids
    // and prices are text, prices with two decimals.
    EXPECT_EQ(gifts["lipin_in"], "12");
    ASSERT_EQ(gifts["list"].size(), 3u);
    EXPECT_EQ(gifts["list"][1]["item_id"], "12");
    EXPECT_EQ(gifts["list"][1]["price"], "2.00");
    EXPECT_EQ(gifts["list"][0]["faddress"], "浙江省 金华市 义乌市");

    const json addresses = Post("/Api/get_address");
    // The default sender address works the same way. It starts as 102 and moves when an order uses
    // another one.
    EXPECT_EQ(addresses["address_in"], "102");
    ASSERT_EQ(addresses["list"].size(), 2u);
    EXPECT_EQ(addresses["list"][1]["address_id"], "102");
    EXPECT_EQ(addresses["list"][1]["zipcode"], "310000");

    // The /Apidh endpoints have their own gift list. Item 31 belongs to it and is refused by the
    // ordinary order endpoint.
    EXPECT_EQ(Post("/Apidh/dh_info")["list"][0]["item_id"], "31");

    // Switches status from the number 1 to the text "1". Refusals must follow too, so the unsigned
    // request is checked as well.
    site_.SetStatusAsText(true);
    EXPECT_EQ(Post("/Api/lipin_info")["status"], "1");
    EXPECT_EQ(json::parse(Raw("/Api/lipin_info", "").body)["status"], "0");
}

TEST_F(MemberSiteTest, OrderChargesBalanceAndKeepsFourthFieldAsZipcode) {
    // The blank line in the middle is skipped and makes no order. The last line ends in a comma,
    // so it still has four fields, the fourth being empty, and is accepted.
    const json reply = Order(
        "张三,13800138000,浙江省 杭州市 西湖区 文三路100号,3561201987654321001\r\n"
        "\r\n"
        "李四,13900139000,北京市 北京市 海淀区 中关村 大街1号,\r\n");
    ASSERT_EQ(reply["status"], 1) << reply.dump();
    // Two orders at 1.50 each: 500.00 - 3.00 = 497.00, which the site keeps as 49700.
    EXPECT_EQ(reply["balance"], "497.00");
    EXPECT_EQ(Balance(), 49700);
    const auto orders = site_.Orders();
    ASSERT_EQ(orders.size(), 2u);
    // The address is split at spaces into province, city and district, and what remains is the
    // street. That is why the second order keeps the space inside "中关村 大街1号".
    EXPECT_EQ(orders[0].recName, "张三");
    EXPECT_EQ(orders[0].recDistrict, "西湖区");
    EXPECT_EQ(orders[0].recAddress, "文三路100号");
    // The fourth field is stored as text and unchanged; a number of 19 digits is not cut to the
    // length of a postcode.
    EXPECT_EQ(orders[0].recZipcode, "3561201987654321001");
    EXPECT_EQ(orders[0].status, "1");
    EXPECT_EQ(orders[0].trackingNumber, "");
    EXPECT_EQ(orders[1].recAddress, "中关村 大街1号");
    EXPECT_EQ(orders[1].recZipcode, "");
    // The order remembers the gift and sender address as the member's defaults.
    EXPECT_EQ(Post("/Api/get_address")["address_in"], "101");
    // The seed had 102 and 12, so both values must have been changed by the order.
    EXPECT_EQ(Post("/Api/lipin_info")["lipin_in"], "11");
}

TEST_F(MemberSiteTest, RefusesBadOrdersWithoutChargingAnything) {
    // A line that would be accepted by itself. In the cases below it leaves the gift or sender id,
    // or the other line, as the only reason to refuse.
    const std::string good = "张三,13800138000,浙江省 杭州市 西湖区 文三路100号,1\r\n";
    // The second case pairs the good line with a bad one: a batch is accepted or refused as a
    // whole, so the good line must not be charged or stored either. The empty city comes from two
    // spaces in a row, which leave an empty part between province and district.
    struct Case {
        std::string receipt, typeId, delivery;
    } cases[] = {
        {"张三,13800138000,浙江省 杭州市 西湖区 文三路100号\r\n", "11", "101"},  // 3 fields
        {good + "a,b,c d e f,g,h\r\n", "11", "101"},                             // 5 fields
        {"张三,13800138000,浙江省 杭州市 西湖区,1\r\n", "11", "101"},            // no street
        {"张三,13800138000,浙江省  西湖区 文三路,1\r\n", "11", "101"},           // empty city
        {" ,13800138000,浙江省 杭州市 西湖区 文三路100号,1\r\n", "11", "101"},   // blank name
        {"", "11", "101"},
        {"\r\n \r\n", "11", "101"},
        {good, "abc", "101"},
        {good, "99", "101"},
        {good, "31", "101"},  // a DH gift through the ordinary endpoint
        {good, "11", "x"},
        {good, "11", "999"},
        {good, "", ""},
    };
    for (const auto& c : cases) {
        const json reply = Order(c.receipt, c.typeId, c.delivery);
        EXPECT_EQ(reply["status"], 0) << c.receipt << c.typeId << c.delivery;
        EXPECT_FALSE(reply["msg"].get<std::string>().empty());
    }
    // Checked once after all cases, since a charge or an order left by any of them would still
    // show here.
    EXPECT_EQ(Balance(), 50000);
    EXPECT_TRUE(site_.Orders().empty());
}

TEST_F(MemberSiteTest, RefusesOrderBeyondBalance) {
    // One fen short of two orders: 2 x 150 = 300 against 299.
    ASSERT_TRUE(site_.SetBalance(kDemoUserName, 299));
    const std::string line = "张三,13800138000,浙江省 杭州市 西湖区 文三路100号,1\r\n";
    const json refused = Order(line + line, "11");  // 2 x 1.50 > 2.99
    EXPECT_EQ(refused["status"], 0);
    EXPECT_NE(refused["msg"].get<std::string>().find("余额不足"), std::string::npos);
    EXPECT_EQ(Balance(), 299);
    EXPECT_TRUE(site_.Orders().empty());
    // The refusal took nothing, so a single order still fits: 299 - 150 = 149.
    EXPECT_EQ(Order(line, "11")["status"], 1);
    EXPECT_EQ(Balance(), 149);
}

TEST_F(MemberSiteTest, DhOrderUsesDhGiftTypes) {
    // Goes through Post because Order is tied to the ordinary endpoint. "b c d e" is the shortest
    // address that passes: province, city, district and street of one letter each.
    const json reply = Post("/Apidh/immediately_order", "type_id=31&delivery=102&receipt=" +
                                                            UrlEncode("a,1,b c d e,x\r\n", true));
    ASSERT_EQ(reply["status"], 1) << reply.dump();
    // at() throws if no order was stored, where operator[] would be undefined. The gift costs
    // 3.50, hence the 350 below.
    EXPECT_EQ(site_.Orders().at(0).giftName, "定制礼盒");
    EXPECT_EQ(Balance(), 50000 - 350);
}

TEST_F(MemberSiteTest, OrdersGetTrackingNumbersAfterDelayOrOnRequest) {
    ASSERT_EQ(Order("a,1,b c d e,T1\r\nf,2,g h i j,T2\r\n")["status"], 1);
    // end=1 asks for the latest batch instead of a time range. type=tb has to be sent as well;
    // without it the query is refused.
    json latest = Post("/Api/get_order", "end=1&type=tb");
    ASSERT_EQ(latest["list"].size(), 2u);
    EXPECT_EQ(latest["list"][0]["order_status"], "1");
    EXPECT_EQ(latest["list"][0]["note_no"], "");

    // Hands out numbers at once, despite the delay of an hour, and returns how many orders
    // received one.
    EXPECT_EQ(site_.IssueTrackingNumbers(), 2);
    latest = Post("/Api/get_order", "end=1&type=tb");
    EXPECT_EQ(latest["list"][0]["order_status"], "2");
    EXPECT_EQ(latest["list"][0]["kuadi"], "ZTO");
    EXPECT_EQ(latest["list"][0]["note_no"].get<std::string>().size(), 12u);
    EXPECT_NE(latest["list"][0]["note_no"], latest["list"][1]["note_no"]);
    // The list keeps the order of the receipt lines, so T2 comes second.
    EXPECT_EQ(latest["list"][1]["rec_zipcode"], "T2");

    // With no delay the next request already sees the numbers.
    site_.SetTrackingDelay(std::chrono::milliseconds(0));
    // Gift 12 this time: its order is expected to go by YTO, where those for gift 11 above went by
    // ZTO.
    ASSERT_EQ(Order("k,3,l m n o,T3\r\n", "12")["status"], 1);
    latest = Post("/Api/get_order", "end=1&type=tb");
    ASSERT_EQ(latest["list"].size(), 1u);  // only the latest batch
    EXPECT_EQ(latest["list"][0]["order_status"], "2");
    EXPECT_EQ(latest["list"][0]["kuadi"], "YTO");

    // The long delay is needed again, or the next order could have its number before it is
    // cancelled.
    site_.SetTrackingDelay(std::chrono::hours(1));
    ASSERT_EQ(Order("p,4,q r s t,T4\r\n")["status"], 1);
    const std::string orderNo = site_.Orders().back().orderNo;
    EXPECT_TRUE(site_.CancelOrder(orderNo));
    // Nothing is left to number: the three earlier orders have theirs, and the cancelled one is
    // passed over. It stays in the list, with status "0".
    EXPECT_EQ(site_.IssueTrackingNumbers(), 0);
    EXPECT_EQ(Post("/Api/get_order", "end=1&type=tb")["list"][0]["order_status"], "0");
}

TEST_F(MemberSiteTest, QueryFiltersByTimeAndKey) {
    ASSERT_EQ(
        Order("a,1,b c d e,3561201987654321001\r\nf,2,g h i j,3561201987654321002\r\n")["status"],
        1);
    // Read after the orders are placed, so neither can be later than this moment.
    const std::time_t now = std::time(nullptr);
    // Times as the client writes them: no leading zeros, seconds ":00".
    const std::string from = UrlEncode(LocalTime(now - 3600, "%Y-%-m-%-d %-H:%-M:00"), true);
    // The end is cut to the minute. Orders placed at 10:15:42 are asked for with an end of
    // 10:15:00 and must still be found, so the last minute has to count in full.
    const std::string to = UrlEncode(LocalTime(now, "%Y-%-m-%-d %-H:%-M:00"), true);
    const std::string range = "&time_str=" + from + "&time_end=" + to + "&type=tb";

    // An empty searchKey does not filter, which leaves the time range alone to decide.
    EXPECT_EQ(Post("/Api/get_order", "searchKey=" + range)["list"].size(), 2u);
    // The key may match part of a number: 4321002 is the tail of the second order's fourth field,
    // while the first ends in 4321001.
    const json one = Post("/Api/get_order", "searchKey=4321002" + range);
    ASSERT_EQ(one["list"].size(), 1u);
    EXPECT_EQ(one["list"][0]["rec_name"], "f");
    // Finding nothing is a success with an empty list, not a refusal.
    const json none = Post("/Api/get_order", "searchKey=nothing" + range);
    EXPECT_EQ(none["status"], 1);
    EXPECT_TRUE(none["list"].empty());
    // Start and end are the same minute two hours ago, before the orders existed. This shows that
    // the range really filters.
    const std::string past = UrlEncode(LocalTime(now - 7200, "%Y-%-m-%-d %-H:%-M:00"), true);
    EXPECT_TRUE(Post("/Api/get_order",
                     "searchKey=&time_str=" + past + "&time_end=" + past + "&type=tb")["list"]
                    .empty());

    // Unreadable times, a month 13 with a valid end, no times at all, no type, and an unknown
    // type. Each is refused rather than replaced by a default.
    const std::string refused[] = {
        "searchKey=&time_str=yesterday&time_end=now&type=tb",
        "searchKey=&time_str=2024-13-1%200%3A0%3A00&time_end=" + to + "&type=tb",
        "searchKey=&type=tb",
        "end=1",
        "end=1&type=xx",
    };
    for (const auto& fields : refused) {
        EXPECT_EQ(Post("/Api/get_order", fields)["status"], 0) << fields;
    }
}

TEST_F(MemberSiteTest, LookupMergesKnownOrdersIntoAddressText) {
    // The fourth field is empty here, and the line must come back unchanged at the front of the
    // reply.
    const std::string typed = "王五,13700000000,浙江省 杭州市 西湖区 文三路1号,\r\n";
    // The list holds a known number twice, an unknown one, and a known one without a final line
    // break. Each known number adds one line, in the order first seen. The unknown 999 does not
    // fail the request but is named in msg.
    const json reply =
        Post("/Api/order_sn", "is_type=1&order_sn=" +
                                  UrlEncode("3561201987654321001\r\n3561201987654321001\r\n999\r\n"
                                            "3561201987654321002",
                                            true) +
                                  "&address=" + UrlEncode(typed, true));
    ASSERT_EQ(reply["status"], 1) << reply.dump();
    EXPECT_EQ(
        reply["address"],
        typed +
            "李雷,13900000001,北京市 北京市 海淀区 中关村大街1号,3561201987654321001\r\n"
            "韩梅梅,13900000002,上海市 上海市 浦东新区 世纪大道100号,3561201987654321002\r\n");
    EXPECT_NE(reply["msg"].get<std::string>().find("999"), std::string::npos);

    // A number already in the address text is not added twice.
    const std::string listed = reply["address"];
    const json again = Post("/Api/order_sn", "is_type=1&order_sn=3561201987654321002&address=" +
                                                 UrlEncode(listed, true));
    EXPECT_EQ(again["address"], listed);

    // Refused when no number is known, when the list is only blanks (the escapes are a space and a
    // line break), and when is_type is missing.
    EXPECT_EQ(Post("/Api/order_sn", "is_type=1&order_sn=999&address=")["status"], 0);
    EXPECT_EQ(Post("/Api/order_sn", "is_type=1&order_sn=%20%0D%0A&address=")["status"], 0);
    EXPECT_EQ(Post("/Api/order_sn", "order_sn=3561201987654321001")["status"], 0);
}

TEST_F(MemberSiteTest, NeverFailsOnOddInput) {
    const std::string time = Now();
    // Correctly signed, so the refusals below come from the later checks and not from the
    // signature.
    const std::string signedFields =
        "username=demo&token=" + MemberSite::Sign("demo", "demo123", time) + "&time=" + time;
    // Bytes that are not UTF-8 are echoed back as U+FFFD, still valid JSON.
    const json bad = json::parse(
        Raw("/Api/immediately_order", signedFields + "&type_id=11&delivery=101&receipt=%FF%FE")
            .body);
    EXPECT_EQ(bad["status"], 0);
    // These three bytes are U+FFFD in UTF-8.
    EXPECT_NE(bad["msg"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);

    // The last value marks the body as too large. The body itself is short, so it is the flag that
    // brings the 413, not a length measured by Handle.
    SiteRequest large{"POST", "/Api/immediately_order", signedFields, {}, true};
    const SiteReply tooLarge = site_.Handle(large);
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(json::parse(tooLarge.body)["status"], 0);

    const SiteReply unknown = Raw("/Api/nothing", signedFields);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(json::parse(unknown.body)["status"], 0);
    // The same fields sent with GET are refused, though still with a JSON status.
    EXPECT_EQ(json::parse(Raw("/Api/userinfo", signedFields, "GET").body)["status"], 0);
}

TEST_F(MemberSiteTest, MemberCentreNeedsSessionCookieForExport) {
    // Without a session the download redirects instead of reporting an error.
    EXPECT_EQ(Raw("/Order/export.xls", "", "GET").status, 302);
    EXPECT_EQ(json::parse(Raw("/Login/index.html", "username=demo&password=bad").body)["status"],
              0);

    const SiteReply login = Raw("/Login/index.html", "username=demo&password=demo123");
    ASSERT_EQ(json::parse(login.body)["status"], 1);
    ASSERT_EQ(login.headers.size(), 1u);
    EXPECT_EQ(login.headers[0].first, "Set-Cookie");
    // Keeps only the name=value part, as a browser would send it back; the attributes after the
    // first semicolon are for the browser itself.
    const std::string cookie = login.headers[0].second.substr(0, login.headers[0].second.find(';'));
    EXPECT_EQ(cookie.rfind("PHPSESSID=", 0), 0u);

    EXPECT_EQ(Raw("/", "", "GET").body.find("/Order/export.xls"), std::string::npos);
    // The session cookie comes second here, so the site has to pick it out from among several.
    const SiteReply page = Raw("/", "", "GET", "other=1; " + cookie);
    EXPECT_NE(page.body.find("href=\"/Order/export.xls\""), std::string::npos);

    // Placed through the signed API, not the session. Both lead to the same member, so the order
    // appears in the sheet.
    ASSERT_EQ(Order("张三,1,b c d e,T1\r\n")["status"], 1);
    const SiteReply sheet = Raw("/Order/export.xls", "", "GET", cookie);
    EXPECT_EQ(sheet.status, 200);
    ASSERT_EQ(sheet.headers.size(), 1u);
    EXPECT_EQ(sheet.headers[0].first, "Content-Disposition");
    EXPECT_EQ(sheet.headers[0].second.rfind("attachment; filename=orders_", 0), 0u);
    EXPECT_TRUE(sheet.headers[0].second.ends_with(".xls"));
    EXPECT_NE(sheet.body.find("\xD5\xC5\xC8\xFD"), std::string::npos);  // 张三 in GBK

    EXPECT_EQ(Raw("/Login/logout.html", "", "GET", cookie).status, 302);
    // The old cookie is sent again on purpose: logging out has to end the session in the site, not
    // just clear the cookie in the browser.
    EXPECT_EQ(Raw("/Order/export.xls", "", "GET", cookie).status, 302);
}

TEST_F(MemberSiteTest, LoginFormSubmittedByHandEndsOnTheMemberCentre) {
    // Accepts text/html as a browser does when it submits a form without script, which makes the
    // login reply with pages instead of JSON.
    const std::string browser = "text/html,application/xhtml+xml,*/*;q=0.8";
    const SiteReply bad =
        Raw("/Login/index.html", "username=demo&password=bad", "POST", {}, browser);
    EXPECT_EQ(bad.status, 200);
    EXPECT_NE(bad.body.find("用户名或密码错误"), std::string::npos);
    // A page without a single brace shows that no JSON was sent or mixed in.
    EXPECT_EQ(bad.body.find("{"), std::string::npos);

    const SiteReply good =
        Raw("/Login/index.html", "username=demo&password=demo123", "POST", {}, browser);
    EXPECT_EQ(good.status, 302);
    std::string location, cookie;
    // The headers are found by name, so their order does not matter.
    for (const auto& [name, value] : good.headers) {
        if (name == "Location") location = value;
        if (name == "Set-Cookie") cookie = value.substr(0, value.find(';'));
    }
    EXPECT_EQ(location, "/");
    EXPECT_NE(Raw("/", "", "GET", cookie).body.find("href=\"/Order/export.xls\""),
              std::string::npos);
}

}  // namespace
}  // namespace tovanu::sim
