// The marketplace half of the simulator, called directly: login and
// sessions, the sold-order list, order details, the consignment form and
// post, and the faults on request.
#include "sim/MarketSite.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "data/Charset.h"
#include "data/Encoding.h"
#include "sim/FormFields.h"
#include "sim/Simulator.h"

namespace tovanu::sim {
namespace {

using nlohmann::json;

// Requests are built by hand and passed to site.Handle, with no socket or TLS between. The test
// and the site share one order book, so a test can change an order and see it in a page, or post a
// form and read the order's new state. Get and Send fill in the request, and `session` holds the
// cookies of a seller logged in at construction; leaving them out makes the request a visitor's.
// The last two tests need no session: one checks the cookie domain, the other starts whole
// simulators.
class MarketSiteTest : public ::testing::Test {
protected:
    MarketSiteTest() {
        for (int i = 1; i <= 20; ++i) {
            // The ids are "10" followed by the count, 101 to 1020, so they are not consecutive
            // numbers: 109 is followed by 1010.
            orders->Add({"10" + std::to_string(i), "n", "m", "p", "c", "d", "s", "z"});
        }
    }

    SiteReply Get(const std::string& host, const std::string& target,
                  const std::string& cookies = {}) {
        return Send("GET", host, target, {}, cookies);
    }

    SiteReply Send(const std::string& method, const std::string& host, const std::string& target,
                   const std::string& body, const std::string& cookies) {
        MarketRequest request;
        request.method = method;
        request.host = host;
        const auto question = target.find('?');
        // Without a '?' the position is npos, so substr takes the whole target as the path and the
        // query keeps its default.
        request.path = target.substr(0, question);
        if (question != std::string::npos) request.query = target.substr(question + 1);
        request.body = body;
        request.cookieHeader = cookies;
        return site.Handle(request);
    }

    // Gives the first header of that name, or an empty string if there is none. Set-Cookie occurs
    // several times, so the login test walks the headers itself.
    static std::string Header(const SiteReply& reply, const std::string& name) {
        for (const auto& [headerName, value] : reply.headers) {
            if (headerName == name) return value;
        }
        return {};
    }

    json SoldPage(int page) {
        const SiteReply reply = Send("POST", trade, "/trade/itemlist/asyncSold.htm",
                                     "pageNum=1&prePageNo=" + std::to_string(page), session);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The parse below gives a discarded value on bad JSON instead of
        // throwing.
        EXPECT_EQ(reply.status, 200);
        return json::parse(reply.body, nullptr, false);
    }

    std::shared_ptr<MarketOrderBook> orders = std::make_shared<MarketOrderBook>();
    // The members below are initialized from `site`, and `site` from `orders`, so this order must
    // stay.
    MarketSite site{orders};
    const std::string trade = site.TradeHost();
    const std::string logistics = site.LogisticsHost();
    std::string session = site.LogIn(kDemoSellerName, kDemoSellerPassword);
};

TEST_F(MarketSiteTest, VisitorLogsInThroughTheFormAndGetsSharedSessionCookies) {
    const SiteReply visitor = Get(logistics, "/user/logis_tools.htm");
    EXPECT_EQ(visitor.status, 302);
    EXPECT_EQ(Header(visitor, "Location"),
              "https://wuliu.taobao.com/member/login.jhtml?redirectURL=https%3A%2F%2Fwuliu."
              "taobao.com%2Fuser%2Flogis_tools.htm");
    EXPECT_EQ(Get(trade, "/trade/itemlist/list_sold_items.htm").status, 302);

    // Ends with an open password field, so both attempts differ only in what is appended.
    const std::string form =
        "TPL_username=tovanu_shop&redirectURL=https%3A%2F%2Fwuliu.taobao.com"
        "%2Fuser%2Flogis_tools.htm&TPL_password=";
    const SiteReply refused = Send("POST", logistics, "/member/login.jhtml", form + "nope", {});
    EXPECT_EQ(refused.status, 200);
    // A refused login shows a page again and sets no cookies.
    EXPECT_TRUE(refused.headers.empty());

    const SiteReply accepted = Send("POST", logistics, "/member/login.jhtml", form + "shop123", {});
    EXPECT_EQ(accepted.status, 302);
    EXPECT_EQ(Header(accepted, "Location"), "https://wuliu.taobao.com/user/logis_tools.htm");
    std::string cookies;
    int httpOnly = 0;
    for (const auto& [name, value] : accepted.headers) {
        if (name != "Set-Cookie") continue;
        EXPECT_NE(value.find("; Domain=.taobao.com; Path=/"), std::string::npos) << value;
        // The comparison adds 1 for a cookie that ends in HttpOnly and 0 otherwise.
        httpOnly += value.ends_with("; HttpOnly");
        // Keeps the name=value part before the first ';' and joins the pairs with "; ", as a
        // browser sends them back.
        cookies += (cookies.empty() ? "" : "; ") + value.substr(0, value.find(';'));
    }
    EXPECT_EQ(httpOnly, 3);
    EXPECT_NE(cookies.find("_tb_token_="), std::string::npos);

    const SiteReply tools = Get(logistics, "/user/logis_tools.htm", cookies);
    EXPECT_EQ(tools.status, 200);
    const std::string marker = "AES_CONFIG.username = \"tovanu_shop\";";
    const auto at = tools.body.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The name must stand on the page once: the shop login ignores a page that assigns it twice.
    EXPECT_EQ(tools.body.find("AES_CONFIG.username", at + 1), std::string::npos);
    // The cookies were set by the logistics host and open the trade host too.
    EXPECT_EQ(Get(trade, "/trade/itemlist/list_sold_items.htm", cookies).status, 200);

    // A redirect target on another host is not followed.
    const SiteReply elsewhere = Send(
        "POST", logistics, "/member/login.jhtml",
        "TPL_username=tovanu_shop&TPL_password=shop123&redirectURL=https%3A%2F%2Fevil.test%2F", {});
    EXPECT_EQ(Header(elsewhere, "Location"), "https://wuliu.taobao.com/user/logis_tools.htm");
}

TEST_F(MarketSiteTest, SoldListPagesTheOrdersAwaitingShipment) {
    // One shipped and one closed order leave 18 of 20. At 15 a page that makes two pages: 103 to
    // 1017, then 1018 to 1020.
    ASSERT_TRUE(orders->MarkShipped("101", "M1", "ZTO"));
    ASSERT_TRUE(orders->SetState("102", MarketOrderState::kClosed));
    const json first = SoldPage(1);
    EXPECT_EQ(first["page"]["pageSize"], 15);
    EXPECT_EQ(first["page"]["currentPage"], 1);
    EXPECT_EQ(first["page"]["totalPage"], 2);
    ASSERT_EQ(first["mainOrders"].size(), 15u);
    EXPECT_EQ(first["mainOrders"][0]["id"], "103");
    const json second = SoldPage(2);
    EXPECT_EQ(second["page"]["currentPage"], 2);
    ASSERT_EQ(second["mainOrders"].size(), 3u);
    EXPECT_EQ(second["mainOrders"][2]["id"], "1020");
    // A page past the end is a normal answer with an empty list, not an error.
    EXPECT_TRUE(SoldPage(3)["mainOrders"].empty());

    MarketFaults faults;
    // The site now reports page 1 even when page 2 is asked for, which a client that counts on
    // progress has to notice.
    faults.stuckPage = 1;
    site.SetFaults(faults);
    EXPECT_EQ(SoldPage(2)["page"]["currentPage"], 1);

    faults = {};
    // Counted from the pages served so far, so exactly one more succeeds before the session
    // lapses.
    faults.lapseAfterSoldPages = site.SoldPagesServed() + 1;
    site.SetFaults(faults);
    EXPECT_TRUE(SoldPage(1).is_object());
    // Sent directly, because SoldPage expects status 200 and would report the redirect as a
    // failure.
    const SiteReply lapsed =
        Send("POST", trade, "/trade/itemlist/asyncSold.htm", "prePageNo=1", session);
    EXPECT_EQ(lapsed.status, 302) << "every page answers as to a visitor";
}

TEST_F(MarketSiteTest, DetailPageHoldsTheAddressAsAScriptString) {
    // Both kinds of quote and a backslash are in the data because each has a meaning in the script
    // string or the JSON and must survive both.
    orders->Add(
        {"77", "\xE5\xBC\xA0 \"O'Neil\"", "139", "\xE6\xB5\x99 A", "c", "d", "s\\t", "310000"});
    const SiteReply page =
        Get(trade, "/trade/detail/trade_order_detail.htm?biz_order_id=77", session);
    const std::string text = page.body;
    const std::string start = "var data = JSON.parse('";
    const auto from = text.find(start);
    ASSERT_NE(from, std::string::npos);
    const auto to = text.find("');", from);
    const std::string literal = text.substr(from + start.size(), to - from - start.size());
    // Read as unsigned char; with a signed char, bytes from 0x80 up would be negative and pass the
    // check.
    for (const unsigned char c : literal)
        ASSERT_LT(c, 0x80) << "Chinese goes as \\u escapes";
    // Undoes the layers in order: script string first, then GBK to UTF-8, because the JSON parser
    // needs UTF-8.
    const json data = json::parse(charset::GbkToUtf8(UnescapeText(literal)), nullptr, false);
    EXPECT_EQ(data["tabs"][0]["content"]["address"],
              MarketSite::DetailAddress(*orders->Find("77")));
    // Full-width commas part name, phone, address and postcode; the four address fields are joined
    // by spaces.
    EXPECT_EQ(MarketSite::DetailAddress(*orders->Find("77")),
              "\xE5\xBC\xA0 \"O'Neil\"\xEF\xBC\x8C"
              "139\xEF\xBC\x8C\xE6\xB5\x99 A c d s\\t"
              "\xEF\xBC\x8C"
              "310000");
    // An unknown order still gets a page, but one without the data block.
    EXPECT_EQ(
        Get(trade, "/trade/detail/trade_order_detail.htm?biz_order_id=5", session).body.find(start),
        std::string::npos);
}

TEST_F(MarketSiteTest, ConsignmentFormAndPost) {
    // "_tb_token_=" is 11 characters long, and the 13 after it are the token that a post must
    // repeat.
    const std::string token = session.substr(session.find("_tb_token_=") + 11, 13);
    const SiteReply form = Get(logistics, "/user/consign.htm?trade_id=103", session);
    EXPECT_NE(form.body.find("var orderId = \"103\";"), std::string::npos);
    EXPECT_NE(form.body.find("name=\"_tb_token_\" value=\"" + token + "\""), std::string::npos);
    EXPECT_NE(form.body.find("name=\"callUrl\" value=\"//trade.taobao.com/trade/itemlist/"
                             "list_sold_items.htm?a=1&amp;b=2\""),
              std::string::npos);
    // An empty field is written without a value attribute, a form the consignment parser has to
    // read as empty.
    EXPECT_NE(form.body.find("<input type=\"hidden\" name=\"branchName\">"), std::string::npos);

    const std::string fields = "event_submit_do_offline_consign=1&mailNo=M%201&companyCode=ZTO";
    const auto post = [&](const std::string& body) {
        return Send("POST", logistics, "/user/consign.htm?trade_id=103", body, session);
    };
    post("_tb_token_=wrong&" + fields);
    // The token is right but mailNo is missing, so this post is refused as well and the order
    // stays unshipped.
    post("_tb_token_=" + token + "&event_submit_do_offline_consign=1&companyCode=ZTO");
    EXPECT_EQ(orders->Find("103")->state, MarketOrderState::kAwaitingShipment);
    const SiteReply done = post("_tb_token_=" + token + "&" + fields);
    EXPECT_NE(done.body.find(charset::Gbk("发货成功")), std::string::npos);
    const auto order = orders->Find("103");
    EXPECT_EQ(order->state, MarketOrderState::kShipped);
    // "M%201" was decoded on the way in, while the recorded body below stays as it was sent.
    EXPECT_EQ(order->mailNo, "M 1");
    EXPECT_EQ(order->companyCode, "ZTO");

    const auto consignments = site.Consignments();
    // Refused posts are recorded too, in the order they came.
    ASSERT_EQ(consignments.size(), 3u);
    EXPECT_FALSE(consignments[0].tokenMatched);
    EXPECT_FALSE(consignments[1].accepted);
    EXPECT_TRUE(consignments[2].accepted);
    EXPECT_EQ(consignments[2].body, "_tb_token_=" + token + "&" + fields);

    // Shipped: the form page no longer carries the order marker.
    EXPECT_EQ(Get(logistics, "/user/consign.htm?trade_id=103", session).body.find("var orderId"),
              std::string::npos);
}

TEST_F(MarketSiteTest, RefusesTheConsignmentOfAChosenOrderOnly) {
    MarketFaults faults;
    faults.refuseConsignmentOf = {"104"};
    site.SetFaults(faults);
    const std::string token = session.substr(session.find("_tb_token_=") + 11, 13);
    const auto post = [&](const std::string& order) {
        return Send(
            "POST", logistics, "/user/consign.htm?trade_id=" + order,
            "_tb_token_=" + token + "&event_submit_do_offline_consign=1&mailNo=M1&companyCode=ZTO",
            session);
    };
    const SiteReply refused = post("104");
    EXPECT_NE(refused.body.find(charset::Gbk("买家已申请退款，该订单暂不能发货")),
              std::string::npos)
        << charset::GbkToUtf8(refused.body);
    EXPECT_NE(post("105").body.find(charset::Gbk("发货成功")), std::string::npos);
    EXPECT_EQ(orders->Find("104")->state, MarketOrderState::kAwaitingShipment);
    EXPECT_EQ(orders->Find("104")->mailNo, "");
    EXPECT_EQ(orders->Find("105")->state, MarketOrderState::kShipped);
    const auto consignments = site.Consignments();
    ASSERT_EQ(consignments.size(), 2u);
    EXPECT_EQ(consignments[0].tradeId, "104");
    EXPECT_FALSE(consignments[0].accepted);
    EXPECT_TRUE(consignments[1].accepted);
}

TEST_F(MarketSiteTest, ALapseOnceEndsTheSessionsThenNewLoginsWork) {
    MarketFaults faults;
    faults.lapseAfterSoldPages = 2;
    faults.lapseOnce = true;
    site.SetFaults(faults);
    EXPECT_EQ(SoldPage(1)["mainOrders"].size(), 15u);
    EXPECT_EQ(SoldPage(2)["mainOrders"].size(), 5u) << "the page that lapses is still served";
    const auto sold = [&](const std::string& cookies) {
        return Send("POST", trade, "/trade/itemlist/asyncSold.htm", "pageNum=1&prePageNo=1",
                    cookies);
    };
    EXPECT_EQ(sold(session).status, 302) << "the old session has lapsed";
    session = site.LogIn(kDemoSellerName, kDemoSellerPassword);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(sold(session).status, 200) << "page " << page << " after the new login";
}

// Sharing just "com" gives no domain, as browsers refuse cookies for a top-level domain. In the
// last row the trade host is itself the other's parent, and that gives none either.
TEST(MarketSite, CookiesGoOnTheHostsCommonParentDomain) {
    const struct {
        const char* trade;
        const char* logistics;
        const char* domain;
    } cases[] = {
        {"trade.taobao.com", "wuliu.taobao.com", ".taobao.com"},
        {"a.shop.example.test", "b.shop.example.test", ".shop.example.test"},
        {"trade.example.com", "wuliu.other.com", ""},
        {"example.com", "wuliu.example.com", ""},
    };
    for (const auto& c : cases) {
        MarketSiteOptions options;
        options.tradeHost = c.trade;
        options.logisticsHost = c.logistics;
        // No order book is passed, since the domain follows from the two host names alone.
        EXPECT_EQ(MarketSite(nullptr, options).CookieDomain(), c.domain) << c.trade;
    }
}

TEST(Simulator, MarketplaceHasACaFileForTheClientThatGoesWithIt) {
    // Declared outside the block so the path can still be checked after the simulator, and its
    // file with it, is gone.
    std::string caFile;
    {
        Simulator simulator;
        ASSERT_TRUE(simulator.Start());
        EXPECT_GT(simulator.MarketPort(), 0);
        EXPECT_NE(simulator.MarketPort(), simulator.MemberPort());
        caFile = simulator.CaFile();
        std::ifstream file(caFile);
        std::string firstLine;
        std::getline(file, firstLine);
        EXPECT_EQ(firstLine, "-----BEGIN CERTIFICATE-----");
    }
    EXPECT_FALSE(std::filesystem::exists(caFile));

    SimulatorOptions options;
    // A port of -1 leaves the marketplace out: Start still succeeds and MarketPort gives 0.
    options.marketPort = -1;
    Simulator memberOnly(options);
    ASSERT_TRUE(memberOnly.Start());
    EXPECT_EQ(memberOnly.MarketPort(), 0);
}

}  // namespace
}  // namespace tovanu::sim
