// ShopClient on replies that the simulator does not give: scripted through
// the client's transport, without a network.
#include <gtest/gtest.h>

#include <deque>

#include "ShopSimulatorFixture.h"
#include "data/Charset.h"
#include "shop/ShopClient.h"

namespace tovanu::test {
namespace {

using charset::Gbk;

// The transport lambda stands in for the network: an address containing "/asyncSold.htm" takes the
// next scripted list reply, any other address gets detailReply. A test must fill soldReplies
// before the client asks for a list, as front() on an empty deque is undefined. The cookie and the
// view are declared before the client because members are built in that order and the client is
// handed both.
class ScriptedReplies : public ::testing::Test {
protected:
    // Replies to the sold-orders query in turn (the last one repeats), and
    // one reply for every order-detail page.
    std::deque<std::string> soldReplies;
    std::string detailReply;
    std::vector<std::string> urls;

    ShopCookie cookie{"l=1", "t=1"};
    RecordingView view;
    ShopClient client{
        cookie, {}, {}, &view, [this](const std::string& url, const WinHttpApiRequestOptions&) {
            urls.push_back(url);
            if (url.find("/asyncSold.htm") == std::string::npos) return detailReply;
            // Copied before the pop, which destroys the front element. The last reply is never
            // popped, so a client that keeps asking meets the same page again.
            const std::string reply = soldReplies.front();
            if (soldReplies.size() > 1) soldReplies.pop_front();
            return reply;
        }};
};

// The page size may be a number or a string such as "15", but an empty string does not count as
// one. JSON that breaks off after the 15 is as unusable as a login page or an empty reply.
TEST_F(ScriptedReplies, CheckSessionNeedsAPageSize) {
    const struct {
        const char* reply;
        bool live;
    } cases[] = {
        {R"({"page":{"pageSize":15}})", true},
        {R"({"page":{"pageSize":"15"},"mainOrders":[]})", true},
        {R"({"page":{"currentPage":1}})", false},
        {R"({"page":{"pageSize":""}})", false},
        {R"({"mainOrders":[]})", false},
        {"<html><body>login</body></html>", false},
        {R"({"page":{"pageSize":15)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        soldReplies = {c.reply};
        EXPECT_EQ(client.CheckSession(), c.live) << c.reply;
    }
}

TEST_F(ScriptedReplies, ImportEndsWithOneMessageWhateverTheListSays) {
    const std::string orders = R"("mainOrders":[{"id":"11"},{"id":""},{"x":1}])";
    const struct {
        const char* what;
        std::vector<std::string> replies;
        std::string message;
        std::size_t queries;
    } cases[] = {
        {"empty shop, no pages",
         {R"({"page":{"pageSize":15,"currentPage":1,"totalPage":0}})"},
         Gbk("获取完成：共1页，新增0单"),
         1},
        {"three pages, a detail page unanswered on the last",
         {R"({"page":{"pageSize":15,"currentPage":1,"totalPage":3}})",
          R"({"page":{"pageSize":15,"currentPage":"2","totalPage":"3"}})",
          R"({"page":{"pageSize":15,"currentPage":3,"totalPage":3},)" + orders + "}"},
         Gbk("淘宝无应答，请检查网络。已取第3页（共3页），新增0单；1单未取到详情（淘宝无应答），"
             "请再次获取（订单11）"),
         3},
        {"no page numbers", {R"({"page":{"pageSize":15}})"}, Gbk("获取完成：共1页，新增0单"), 1},
        {"page number missing while more pages follow",
         {R"({"page":{"pageSize":15,"totalPage":5}})"},
         Gbk("第1页订单获取失败：店铺返回了第0页，已停止获取") + Gbk("。新增0单"),
         1},
        {"page number that never advances",
         {R"({"page":{"pageSize":15,"currentPage":1,"totalPage":9}})"},
         Gbk("第2页订单获取失败：店铺返回了第1页，已停止获取") +
             Gbk("。已取第1页（共9页），新增0单"),
         2},
        {"lapse on page 2",
         {R"({"page":{"pageSize":15,"currentPage":1,"totalPage":2}})", "<html>login</html>"},
         Gbk("店铺可能已过期，请重新登陆店铺") + Gbk("。已取第1页（共2页），新增0单"),
         2},
        {"megabytes of junk",
         {std::string(8 << 20, '{')},
         Gbk("店铺可能已过期，请重新登陆店铺") + Gbk("。新增0单"),
         1},
    };
    for (const auto& c : cases) {
        soldReplies.assign(c.replies.begin(), c.replies.end());
        urls.clear();
        view = {};
        client.StartImport();
        EXPECT_EQ(view.messages, std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(view.fetchStates, (std::vector<bool>{false, true})) << c.what;
        EXPECT_EQ(std::count_if(urls.begin(), urls.end(),
                                [](const std::string& url) {
                                    return url.find("/asyncSold.htm") != std::string::npos;
                                }),
                  static_cast<long>(c.queries))
            << c.what;
    }
}

// A page with data but no address counts as read and adds a bare CR LF, whereas a page without
// data counts as not read. The three addresses are the list and the details of 11 and 12.
TEST_F(ScriptedReplies, DetailPagesWithoutAnAddressAddAnEmptyLineOrNone) {
    soldReplies = {R"({"page":{"pageSize":15,"currentPage":1,"totalPage":1},)"
                   R"("mainOrders":[{"id":"11"},{"id":"12"},{"id":""}]})"};
    detailReply = "<script>var data = JSON.parse('{\"tabs\":[{\"content\":{}}]}');</script>";
    client.StartImport();
    EXPECT_EQ(view.box, "\r\n\r\n") << "one empty line per order, nothing for an empty number";
    EXPECT_EQ(view.messages, std::vector<std::string>{Gbk("获取完成：共1页，新增0单")})
        << "an empty line is no order";
    EXPECT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[1],
              "https://trade.taobao.com/trade/detail/trade_order_detail.htm?biz_order_id=11");

    // Resetting the view empties the box for the second run. The list reply is still there because
    // the last scripted one repeats.
    view = {};
    detailReply = "<html>no data</html>";
    client.StartImport();
    EXPECT_EQ(view.box, "");
    EXPECT_EQ(
        view.messages,
        std::vector<std::string>{Gbk(
            "获取完成：共1页，新增0单；2单未取到详情（详情页无数据），请再次获取（订单11、12）")});
}

TEST_F(ScriptedReplies, OrderNumbersGoIntoTheAddressPercentEncoded) {
    view.box = "a,1,b c d e,7\r\n";
    detailReply =
        "<script>var data = JSON.parse('{\"tabs\":[{\"content\":{\"address\":"
        "\"n\\uff0cm\\uff0ca\\uff0cz\"}}]}');</script>";
    client.ImportOrderAddress("7");
    EXPECT_TRUE(urls.empty()) << "already in the box";
    // The space, "&" and "=" become %20, %26 and %3D, and the two GBK bytes %D6%D0, so the number
    // cannot add a parameter of its own. The box gets the number unencoded, and the fourth address
    // piece, "z", is dropped.
    client.ImportOrderAddress("1 2&x=\xD6\xD0");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_TRUE(urls[0].ends_with("?biz_order_id=1%202%26x%3D%D6%D0"));
    EXPECT_EQ(view.box, "a,1,b c d e,7\r\nn,m,a,1 2&x=\xD6\xD0\r\n");
}

}  // namespace
}  // namespace tovanu::test
