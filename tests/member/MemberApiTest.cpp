// MemberApi against the running simulator through the real transport, plus
// the replies a real site may give that the simulator does not (through a
// fake sender).
#include "member/MemberApi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "data/Charset.h"
#include "data/Encoding.h"
#include "member/TimeStamp.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

using charset::Gbk;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// MatchesRegex has to match the whole body, so this pattern used alone also proves that no further
// field was sent. Tests of calls with more fields append them to it.
constexpr char kSignedFields[] = "username=demo&token=[0-9a-f]{32}&time=[0-9]{10}";

// Runs a simulator for each test and points a new MemberApi at it, so balances, orders and
// recorded requests do not carry over from one test to the next.
class MemberApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SimulatorOptions options;
        // An hour is longer than any test runs, so tracking numbers do not appear by themselves.
        // The test that needs them calls IssueTrackingNumbers.
        options.member.trackingDelay = std::chrono::hours(1);
        simulator_ = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(simulator_->Start());
        // api_ is built before SetUp runs, when no simulator exists yet, so it gets its domain
        // here.
        api_.SetSiteDomain(simulator_->MemberDomain());
    }

    // The body of the newest request to `path`.
    std::string LastBody(const std::string& path) {
        const auto requests = simulator_->Requests().ForPath(path);
        return requests.empty() ? std::string("<none>") : requests.back().body;
    }

    void LogIn() {
        ASSERT_EQ(api_.Login("demo", "demo123").GetText("status"), "1");
        // The login's own request is dropped, so that a test sees only the requests it causes
        // itself.
        simulator_->Requests().Clear();
    }

    std::unique_ptr<sim::Simulator> simulator_;
    MemberApi api_;
};

TEST_F(MemberApiTest, LoginSendsSignedBodyAndFillsSession) {
    const JsonDocument reply = api_.Login("demo", "demo123");
    EXPECT_EQ(reply.GetText("status"), "1");
    EXPECT_EQ(reply.GetText("info.level"), Gbk("普通会员"));

    const auto requests = simulator_->Requests().ForPath("/Api/userinfo");
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = requests[0].body;
    // Asserted first, because the next line relies on the body ending in exactly ten digits of
    // time.
    ASSERT_THAT(body, MatchesRegex(kSignedFields));
    const std::string time = body.substr(body.size() - 10);
    // The token is the MD5 of the user name, the hex MD5 of the password and the time, joined
    // without separators. The password itself is not among the fields sent.
    EXPECT_EQ(body,
              "username=demo&token=" + Md5Hex("demo" + Md5Hex("demo123") + time) + "&time=" + time);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // The site accepted the time, so it is the current Unix time.
    EXPECT_NEAR(std::stoll(time), std::time(nullptr), 5);

    EXPECT_EQ(api_.GetUserName(), "demo");
    EXPECT_EQ(api_.GetPassword(), "demo123");
    EXPECT_EQ(api_.GetBalance(), "500.00");
    EXPECT_EQ(api_.GetLevel(), Gbk("普通会员"));
}

TEST_F(MemberApiTest, ChineseNameGoesOutAsRawUtf8AndGbkPasswordIsHashedAsTyped) {
    sim::SimMember member;
    member.userName = "张三";  // the site keeps UTF-8
    // The literal is split because a hex escape takes every hex digit that follows: \xEB9 in one
    // piece would be read as a single number.
    member.password =
        "\xC3\xDC\xC2\xEB"
        "9";  // 密码9 as the client types it (GBK)
    member.level = "金牌会员";
    // The simulator counts in hundredths, so 100 is the balance "1.00" expected below.
    member.balance = 100;
    simulator_->Member().AddMember(member);

    const JsonDocument reply = api_.Login("\xD5\xC5\xC8\xFD",
                                          "\xC3\xDC\xC2\xEB"
                                          "9");
    EXPECT_EQ(reply.GetText("status"), "1") << reply.ToJson();
    // The GBK bytes D5C5 C8FD have become the UTF-8 bytes of 张三 and stand in the body as they are,
    // without percent encoding.
    EXPECT_THAT(LastBody("/Api/userinfo"), StartsWith("username=\xE5\xBC\xA0\xE4\xB8\x89&token="));
    // The session keeps the name in UTF-8 but the password in the GBK bytes given to Login. The
    // level, taken from the reply, reads as GBK.
    EXPECT_EQ(api_.GetUserName(), "\xE5\xBC\xA0\xE4\xB8\x89");
    EXPECT_EQ(api_.GetPassword(),
              "\xC3\xDC\xC2\xEB"
              "9");
    EXPECT_EQ(api_.GetLevel(), Gbk("金牌会员"));
    EXPECT_EQ(api_.GetBalance(), "1.00");

    // Later requests carry the same UTF-8 name and are accepted.
    EXPECT_EQ(api_.GetGiftTypes().GetText("status"), "1");
    EXPECT_THAT(LastBody("/Api/lipin_info"),
                StartsWith("username=\xE5\xBC\xA0\xE4\xB8\x89&token="));
}

TEST_F(MemberApiTest, FailedLoginKeepsTheEarlierSession) {
    LogIn();
    // The attempt uses the right name with a wrong password. If Login stored its arguments before
    // reading the reply, the old password would be lost and later requests would be signed
    // wrongly.
    const JsonDocument refused = api_.Login("demo", "wrong");
    EXPECT_EQ(refused.GetText("status"), "0");
    EXPECT_FALSE(refused.GetText("msg").empty());
    EXPECT_EQ(api_.GetUserName(), "demo");
    EXPECT_EQ(api_.GetPassword(), "demo123");
    EXPECT_EQ(api_.GetLevel(), Gbk("普通会员"));

    // A fresh client whose only login failed stays empty.
    MemberApi fresh(simulator_->MemberDomain());
    EXPECT_EQ(fresh.Login("demo", "wrong").GetText("status"), "0");
    EXPECT_EQ(fresh.GetUserName(), "");
    EXPECT_EQ(fresh.GetLevel(), "");
}

TEST_F(MemberApiTest, CatalogueCallsSendExactlyTheSignedFields) {
    LogIn();
    const JsonDocument gifts = api_.GetGiftTypes();
    // The catalogue calls add no fields of their own, so the bare pattern has to match the whole
    // body.
    EXPECT_THAT(LastBody("/Api/lipin_info"), MatchesRegex(kSignedFields));
    EXPECT_EQ(gifts.GetText("status"), "1");
    EXPECT_EQ(gifts.GetText("lipin_in"), "12");
    EXPECT_EQ(gifts.GetCount("list"), 3);
    // The site works in UTF-8, but GetText hands texts out in GBK.
    EXPECT_EQ(gifts.GetText("list[0].lipin"), Gbk("洗衣粉(100g)"));
    EXPECT_EQ(gifts.GetText("list[1].price"), "2.00");

    const JsonDocument dh = api_.GetDhGiftTypes();
    // The dh calls go to paths under /Apidh/ and are signed in the same way as those under /Api/.
    EXPECT_THAT(LastBody("/Apidh/dh_info"), MatchesRegex(kSignedFields));
    EXPECT_EQ(dh.GetText("list[0].item_id"), "31");

    const JsonDocument senders = api_.GetSenderAddresses();
    EXPECT_THAT(LastBody("/Api/get_address"), MatchesRegex(kSignedFields));
    EXPECT_EQ(senders.GetText("address_in"), "102");
    EXPECT_EQ(senders.GetText("list[1].consignee"), Gbk("杭州发货点"));
}

TEST_F(MemberApiTest, LookupEncodesLineBreaksAndMergesAddresses) {
    LogIn();
    // The typed text ends with a line break, and the break has to survive: the found addresses are
    // appended straight after it and would otherwise run into the last typed line.
    const std::string typed = Gbk("王五,13700000000,浙江省 杭州市 西湖区 文三路1号,\r\n");
    const JsonDocument reply =
        api_.LookupOrderAddresses(" 3561201987654321001\r\n3561201987654321002 ", typed);
    // The spaces around the order numbers are trimmed, while the line break between them goes out
    // as %0D%0A.
    EXPECT_THAT(LastBody("/Api/order_sn"),
                MatchesRegex(std::string(kSignedFields) +
                             "&is_type=1&order_sn=3561201987654321001%0D%0A3561201987654321002"
                             "&address=%E7%8E%8B%E4%BA%94%2C13700000000%2C.*%2C%0D%0A"));
    EXPECT_EQ(reply.GetText("status"), "1");
    // The typed lines stay in front, followed by one line for each order found, which ends in the
    // order number it was found by.
    EXPECT_EQ(reply.GetText("address"),
              typed + Gbk("李雷,13900000001,北京市 北京市 海淀区 中关村大街1号,"
                          "3561201987654321001\r\n"
                          "韩梅梅,13900000002,上海市 上海市 浦东新区 世纪大道100号,"
                          "3561201987654321002\r\n"));
    EXPECT_FALSE(reply.GetText("msg").empty());
}

TEST_F(MemberApiTest, OrderOfTwoLinesThenLatestOrdersWithTrackingNumbers) {
    LogIn();
    const std::string receipt =
        Gbk("张三,13800138000,浙江省 杭州市 西湖区 文三路100号,3561201987654321001\r\n"
            "李四,13900139000,北京市 北京市 海淀区 中关村大街1号,T-2\r\n");
    // The caller encodes each value before joining the fields. PlaceOrder puts the signed fields
    // in front and sends the rest unchanged, as the EndsWith check below shows; encoding again
    // there would turn %0D into %250D.
    const std::string encoded = MemberApi::EncodeParam(receipt);
    ASSERT_THAT(encoded, EndsWith("%0D%0A"));
    const JsonDocument placed = api_.PlaceOrder("type_id=11&delivery=101&receipt=" + encoded);
    EXPECT_EQ(placed.GetText("status"), "1") << placed.ToJson();
    const std::string orderBody = LastBody("/Api/immediately_order");
    EXPECT_THAT(orderBody, MatchesRegex(std::string(kSignedFields) + "&type_id=.*"));
    EXPECT_THAT(orderBody, EndsWith("&type_id=11&delivery=101&receipt=" + encoded));
    // Two lines at 1.50 each cost 3.00, and 500.00 less 3.00 leaves 497.00. The simulator counts
    // the same sum in hundredths: 50000 - 2 * 150.
    EXPECT_EQ(placed.GetText("msg"), Gbk("下单成功，共2单，扣除3.00元，余额497.00元"));
    EXPECT_EQ(simulator_->Member().FindMember("demo")->balance, 50000 - 2 * 150);
    // The session keeps the login's figures; the window shows the reply's.
    EXPECT_EQ(api_.GetBalance(), "500.00");

    JsonDocument latest = api_.QueryOrders("end=1&type=tb");
    EXPECT_THAT(LastBody("/Api/get_order"),
                MatchesRegex(std::string(kSignedFields) + "&end=1&type=tb"));
    ASSERT_EQ(latest.GetCount("list"), 2);
    EXPECT_EQ(latest.GetText("list[0].rec_name"), Gbk("张三"));
    // The last part of a receipt line comes back as rec_zipcode, so an order can be recognized in
    // the list by it. It need not be a number, as T-2 shows.
    EXPECT_EQ(latest.GetText("list[0].rec_zipcode"), "3561201987654321001");
    EXPECT_EQ(latest.GetText("list[1].rec_zipcode"), "T-2");
    EXPECT_EQ(latest.GetText("list[0].order_status"), "1");

    // Replaces the hour's wait set in SetUp. The same query then gives status 2 with a courier and
    // a number, where it gave status 1 before.
    simulator_->Member().IssueTrackingNumbers();
    latest = api_.QueryOrders("end=1&type=tb");
    EXPECT_EQ(latest.GetText("list[0].order_status"), "2");
    EXPECT_EQ(latest.GetText("list[0].kuadi"), "ZTO");
    EXPECT_FALSE(latest.GetText("list[0].note_no").empty());

    // A search key of spaces is trimmed to an empty field, which is still sent. In the times the
    // space and the colon are encoded while the hyphen stays.
    const JsonDocument searched =
        api_.QueryOrders("searchKey=" + MemberApi::EncodeParam("  ") +
                         "&time_str=" + MemberApi::EncodeParam("2020-1-1 0:0:00") +
                         "&time_end=" + MemberApi::EncodeParam("2099-1-1 0:0:00") + "&type=tb");
    EXPECT_THAT(LastBody("/Api/get_order"),
                EndsWith("&searchKey=&time_str=2020-1-1%200%3A0%3A00&time_end=2099-1-1%200%3A0%3A00"
                         "&type=tb"));
    EXPECT_EQ(searched.GetCount("list"), 2);

    const JsonDocument dh = api_.PlaceDhOrder("type_id=31&delivery=101&receipt=" + encoded);
    EXPECT_EQ(dh.GetText("status"), "1");
    EXPECT_THAT(LastBody("/Apidh/immediately_order"),
                MatchesRegex(std::string(kSignedFields) + "&type_id=31&delivery=101&receipt=.*"));
    EXPECT_THAT(LastBody("/Apidh/immediately_order"), EndsWith("&receipt=" + encoded));

    // 100 is 1.00, less than the 3.00 the two lines cost, so the site refuses the order.
    simulator_->Member().SetBalance("demo", 100);
    const JsonDocument poor = api_.PlaceOrder("type_id=11&delivery=101&receipt=" + encoded);
    EXPECT_EQ(poor.GetText("status"), "0");
    EXPECT_THAT(poor.GetText("msg"), HasSubstr(Gbk("余额不足")));
}

TEST_F(MemberApiTest, StatusAsTextOrNumberBothCount) {
    // The simulator now sends the status as a JSON text and not as a number. GetText gives "1" for
    // both, so Login need not tell them apart.
    simulator_->Member().SetStatusAsText(true);
    EXPECT_EQ(api_.Login("demo", "demo123").GetText("status"), "1");
    EXPECT_EQ(api_.GetLevel(), Gbk("普通会员"));
}

TEST_F(MemberApiTest, UnreachableSiteReadsAsEmptyAndKeepsSession) {
    LogIn();
    // Stopped only after the login, so there is a session that a failed request could damage.
    simulator_->Stop();
    const JsonDocument login = api_.Login("other", "x");
    EXPECT_EQ(login.GetText("status"), "");
    EXPECT_EQ(api_.GetUserName(), "demo");
    const JsonDocument gifts = api_.GetGiftTypes();
    // A request without an answer gives an empty document: texts read as empty and counts as 0.
    // Callers see a status other than "1" and need no separate error path.
    EXPECT_EQ(gifts.GetText("status"), "");
    EXPECT_EQ(gifts.GetCount("list"), 0);
    EXPECT_EQ(api_.QueryOrders("end=1&type=tb").GetCount("list"), 0);
}

// Replies the simulator never gives, through a fake sender.
TEST(MemberApiReplies, OnlyStatusOneWithUserNameLogsIn) {
    struct Case {
        std::string reply;
        std::string status;
        // Apart from status, because the two can differ: a reply with status 1 but a missing or
        // empty user name does not log in, nor does status 2 with a name.
        bool logsIn;
    } cases[] = {
        {"", "", false},
        {"not json", "", false},
        {"<html><body>502 Bad Gateway</body></html>", "", false},
        {R"({"status":1})", "1", false},
        {R"({"status":"1","info":{"username":"","level":"L"}})", "1", false},
        {R"({"status":2,"info":{"username":"u","level":"L"}})", "2", false},
        {R"({"status":"1","info":{"username":"u","balance":"9.50","level":"L2"}})", "1", true},
        {R"({"status":1,"info":{"username":"u","balance":12,"level":"\u94f6\u724c"}})", "1", true},
    };
    for (const auto& c : cases) {
        std::string sentUrl;
        // The fake sender replaces the network. It takes the URL and the body and returns the
        // reply text, so broken replies can be tried directly.
        MemberApi api("site.test:81", [&](const std::string& url, const std::string&) {
            sentUrl = url;
            return c.reply;
        });
        const JsonDocument reply = api.Login("u", "p");
        EXPECT_EQ(sentUrl, "http://site.test:81/Api/userinfo");
        EXPECT_EQ(reply.GetText("status"), c.status) << c.reply;
        EXPECT_EQ(api.GetUserName(), c.logsIn ? "u" : "") << c.reply;
        EXPECT_EQ(api.GetPassword(), c.logsIn ? "p" : "") << c.reply;
    }
    MemberApi api("h", [](const std::string&, const std::string&) {
        return std::string(
            R"({"status":1,"info":{"username":"u","balance":12,"level":"\u94f6\u724c"}})");
    });
    api.Login("u", "p");
    // A JSON number is read as its text, so 12 stays "12" and gets no decimals.
    EXPECT_EQ(api.GetBalance(), "12");
    EXPECT_EQ(api.GetLevel(), "\xD2\xF8\xC5\xC6");  // 银牌 in GBK
}

TEST(MemberApiSigning, AuthQueryTakesAFreshTimeStampEveryCall) {
    // The clock is a variable that the api reads by reference through its third argument, so the
    // test can move time without waiting.
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1714521905));
    std::string lastBody;
    MemberApi api(
        "h",
        [&](const std::string&, const std::string& body) {
            lastBody = body;
            return std::string(R"({"status":1,"info":{"username":"u","level":"1"}})");
        },
        [&] { return now; });
    // Before any login the fields are built from empty texts.
    EXPECT_EQ(api.BuildAuthQuery(),
              "username=&token=" + Md5Hex(Md5Hex("") + "1714521905") + "&time=1714521905");

    api.Login("u", "p");
    const std::string first = api.BuildAuthQuery();
    // One and a half seconds later the time is 1714521906.5. The fraction is cut off and not
    // rounded, which gives ...906.
    now += std::chrono::milliseconds(1500);
    const std::string second = api.BuildAuthQuery();
    EXPECT_EQ(first,
              "username=u&token=" + Md5Hex("u" + Md5Hex("p") + "1714521905") + "&time=1714521905");
    EXPECT_EQ(second,
              "username=u&token=" + Md5Hex("u" + Md5Hex("p") + "1714521906") + "&time=1714521906");
    api.GetGiftTypes();
    // The clock has not moved since the second query, so the body of a real request has to equal
    // it. Requests are signed by the same rule that BuildAuthQuery shows.
    EXPECT_EQ(lastBody, second);
}

TEST(MemberApiEncoding, EncodeParamTrimsConvertsAndEncodes) {
    struct Case {
        // The input is GBK. Ordinary and full-width spaces are cut from both ends, the rest is
        // converted to UTF-8, and then all bytes but letters, digits, hyphen and dot are
        // percent-encoded. D6D0 with spaces around it becomes E4B8AD, sent as %E4%B8%AD.
        std::string text, expected;
    } cases[] = {
        {"  \xD6\xD0 ", "%E4%B8%AD"},  // two spaces, 中, a space
        {"1a", "1a"},
        {"\xA1\xA1x\xA1\xA1", "x"},  // full-width spaces
        {"\tx\r\n", "%09x%0D%0A"},   // tabs and line breaks stay
        {"a b-c.d_e~/+&=", "a%20b-c.d%5Fe%7E%2F%2B%26%3D"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemberApi::EncodeParam(c.text), c.expected) << c.text;
}

TEST(MemberTimeStamp, UnixSecondsShortAndLongForms) {
    using std::chrono::milliseconds;
    using std::chrono::system_clock;
    const system_clock::time_point at(milliseconds(1714521905123));
    // The short form is the first ten digits of the long one: 1714521905123 gives 1714521905.
    EXPECT_EQ(MakeTimeStamp(true, at), "1714521905");
    EXPECT_EQ(MakeTimeStamp(false, at), "1714521905123");
    const system_clock::time_point early(milliseconds(999999999007));  // 9-digit seconds
    // The widths stay fixed at 10 and 13 for this early time too. 999999999007 has 12 digits, so a
    // zero is added at its end, and the short form is again the first ten digits.
    EXPECT_EQ(MakeTimeStamp(true, early), "9999999990");
    EXPECT_EQ(MakeTimeStamp(false, early), "9999999990070");
    // Unix time whatever the machine's time zone.
    EXPECT_NEAR(std::stoll(MakeTimeStamp()), std::time(nullptr), 2);
}

}  // namespace
}  // namespace tovanu
