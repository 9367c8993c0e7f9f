// ShopClient against the marketplace simulator over HTTPS: session check,
// pending-order import and offline consignment, with the requests as the
// simulator received them.
#include "shop/ShopClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ShopSimulatorFixture.h"
#include "data/Charset.h"
#include "shop/MarketRouting.h"
#include "sim/SimCertificates.h"

namespace tovanu::test {
namespace {

using charset::Gbk;

// Splits at CR LF and keeps empty lines. For "a\r\nb\r\n" the ends are found at 1 and 4, start
// moves to 3 and then 6, and the result is "a" and "b". An empty box gives no lines.
std::vector<std::string> BoxLines(const std::string& box) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = box.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(box.substr(start, end - start));
    // Text after the last CR LF is not returned, so it has to fail here or it would go unnoticed.
    // This is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(start, box.size()) << "the box ends with CR LF";
    return lines;
}

// The header lines a request carried, "Name: value", sorted.
std::vector<std::string> HeaderLines(const sim::RecordedRequest& request) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers)
        lines.push_back(name + ": " + value);
    // Sorted by the whole "Name: value" text, the same order Sorted() gives the expected lists, so
    // that the two compare line by line.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Puts a hand-written header list into the order of HeaderLines(). The comparison then ignores
// sequence but still fails on a header that is missing, extra or different. The argument is taken
// by value, so the caller's list stays as written.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The cookie is changed under a client that was built earlier, so the client has to read the
// fixture's cookie at each check. A copy taken at construction would keep the first, live login.
TEST_F(ShopSimulatorTest, CheckSessionTellsALiveTradeLoginFromOthers) {
    EXPECT_TRUE(client.CheckSession());

    // Kept aside because the next step clears the cookie, and two later steps need the live text
    // again.
    const std::string live = cookie.tradeCookie;
    cookie.tradeCookie.clear();
    EXPECT_FALSE(client.CheckSession()) << "no cookie: the login page, not JSON";

    // A cookie text with a line break is never sent, so it cannot add a line.
    cookie.tradeCookie = live + "\r\nX-Injected: 1";
    EXPECT_FALSE(client.CheckSession());
    // The last list request on record has no Cookie header at all: the text is dropped whole, not
    // cut at the line break.
    const auto last = simulator.Requests().ForPath("/trade/itemlist/asyncSold.htm").back();
    EXPECT_FALSE(last.Header("X-Injected"));
    EXPECT_FALSE(last.Header("Cookie"));

    // The live cookie goes back first, so that the failure below comes from the ended session and
    // not from a bad cookie text.
    cookie.tradeCookie = live;
    simulator.Market().LapseSessions();
    EXPECT_FALSE(client.CheckSession());
}

// The wanted page goes at the very end, after "prePageNo=", while pageNum stays 1 in all queries:
// the body for page 2 holds pageNum=1 and ends in prePageNo=2. The page size of 15 sets the page
// counts in the import cases below.
const std::string kSoldQueryBody =
    "action=itemlist%2FSoldQueryAction&auctionType=0&buyerNick=&close=0&dateBegin=0&dateEnd=0&"
    "logisticsService=&orderStatus=PAID&pageNum=1&pageSize=15&queryMore=true&queryOrder=desc&"
    "rateStatus=&refund=&rxAuditFlag=0&rxElectronicAllFlag=0&rxElectronicAuditFlag=0&"
    "rxHasSendFlag=0&rxOldFlag=0&rxSendFlag=0&rxSuccessflag=0&rxWaitSendflag=0&sellerNick=&"
    "tabCode=waitSend&tradeTag=0&useCheckcode=false&useOrderInfo=false&errorCheckcode=false&"
    "prePageNo=";

// "获取完成：共2页，新增16单"
std::string Finished(int pages, int added) {
    // The sentence is put together in UTF-8 and converted as a whole, because the view receives
    // its messages in GBK.
    return Gbk("获取完成：共" + std::to_string(pages) + "页，新增" + std::to_string(added) + "单");
}

// An expected import size. With 15 orders to a page the count is rounded up, and an empty shop
// still costs one query: 0 gives 1, 15 gives 1, 16 gives 2.
struct ImportCase {
    int orders;
    int pages;  // sold-order pages asked for
};

void PrintTo(const ImportCase& c, std::ostream* out) {
    *out << c.orders << " orders";
}

class ImportSizes : public ShopSimulatorTest, public ::testing::WithParamInterface<ImportCase> {};

// Checks one import from both ends: what the view was told and what the simulator received. For 16
// orders that means 2 list queries, 16 detail requests and 2 * 2 + 16 = 20 progress reports.
TEST_P(ImportSizes, EveryPageOnceEveryOrderOnce) {
    const ImportCase c = GetParam();
    AddOrders(c.orders);
    client.StartImport();

    EXPECT_EQ(view.messages, std::vector<std::string>{Finished(c.pages, c.orders)});
    EXPECT_EQ(view.fetchStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(view.hiddenBeforeMessage, std::vector<std::size_t>{0});
    // Before each page's query and after every request.
    ASSERT_EQ(static_cast<int>(view.progress.size()), 2 * c.pages + c.orders);
    // The first report is shown before any reply has come, so the number of pages is still 0.
    EXPECT_EQ(view.progress.front().pages, 0);
    EXPECT_EQ(view.progress.back().page, c.pages);
    EXPECT_EQ(view.progress.back().added, c.orders);
    const auto lines = BoxLines(view.box);
    // An ASSERT, because the loop below indexes lines by order and would run past the end if one
    // were missing.
    ASSERT_EQ(static_cast<int>(lines.size()), c.orders);
    const auto orders = simulator.MarketOrders().All();
    // The box keeps the marketplace's own order: line i ends in the number of the i-th order. The
    // comma in front rules out a longer number that merely ends in the same digits.
    for (int i = 0; i < c.orders; ++i)
        EXPECT_TRUE(lines[i].ends_with("," + orders[i].orderNumber)) << lines[i];

    const auto queries = Requests("/trade/itemlist/asyncSold.htm");
    ASSERT_EQ(static_cast<int>(queries.size()), c.pages);
    // Pages count from 1 and the recorded queries from 0. Comparing whole bodies shows that pages
    // are asked for in sequence and that nothing but the last field changes.
    for (int page = 1; page <= c.pages; ++page)
        EXPECT_EQ(queries[page - 1].body, kSoldQueryBody + std::to_string(page));
    EXPECT_EQ(static_cast<int>(Requests("/trade/detail/trade_order_detail.htm").size()), c.orders);
}

// 15 and 16 lie on either side of the first page break. 180 is twelve full pages, where a client
// that asks on until it meets an empty page would send a thirteenth query.
INSTANTIATE_TEST_SUITE_P(Orders, ImportSizes,
                         ::testing::Values(ImportCase{0, 1}, ImportCase{1, 1}, ImportCase{15, 1},
                                           ImportCase{16, 2}, ImportCase{12 * 15, 12}),
                         [](const auto& info) { return std::to_string(info.param.orders); });

// Detail pages fetched at once come back in another order (the first and
// the third held longer): the lines and the progress follow the list's
// order all the same.
TEST_F(ShopSimulatorTest, LinesFollowTheListWhenRepliesComeOutOfOrder) {
    AddOrders(6);
    sim::MarketFaults faults;
    faults.slowDetails["3561201900000000001"] = std::chrono::milliseconds(1500);
    faults.slowDetails["3561201900000000003"] = std::chrono::milliseconds(700);
    simulator.Market().SetFaults(faults);
    client.StartImport();

    EXPECT_EQ(view.messages, std::vector<std::string>{Finished(1, 6)});
    EXPECT_EQ(BoxLines(view.box),
              (std::vector<std::string>{
                  Gbk("李0,13910000000,浙江省 杭州市 西湖区 文三路0号,3561201900000000001"),
                  Gbk("李1,13910000001,浙江省 杭州市 西湖区 文三路1号,3561201900000000002"),
                  Gbk("李2,13910000002,浙江省 杭州市 西湖区 文三路2号,3561201900000000003"),
                  Gbk("李3,13910000003,浙江省 杭州市 西湖区 文三路3号,3561201900000000004"),
                  Gbk("李4,13910000004,浙江省 杭州市 西湖区 文三路4号,3561201900000000005"),
                  Gbk("李5,13910000005,浙江省 杭州市 西湖区 文三路5号,3561201900000000006")}));
    // Before and after the list, then after each detail page in the list's order.
    ASSERT_EQ(view.progress.size(), 8u);
    const std::vector<std::string> reported = {
        view.progress[2].lastAdded, view.progress[3].lastAdded, view.progress[4].lastAdded,
        view.progress[5].lastAdded, view.progress[6].lastAdded, view.progress[7].lastAdded};
    EXPECT_EQ(reported, (std::vector<std::string>{"3561201900000000001", "3561201900000000002",
                                                  "3561201900000000003", "3561201900000000004",
                                                  "3561201900000000005", "3561201900000000006"}));
    const auto details = Requests("/trade/detail/trade_order_detail.htm");
    ASSERT_EQ(details.size(), 6u);
    // The first four left together; the fifth only once the first reply,
    // held longest, was read: no more than four ahead of the next line.
    std::vector<std::string> firstFour;
    for (std::size_t i = 0; i < 4; ++i)
        firstFour.push_back(details[i].target.substr(details[i].target.rfind('=') + 1));
    EXPECT_EQ(Sorted(firstFour),
              (std::vector<std::string>{"3561201900000000001", "3561201900000000002",
                                        "3561201900000000003", "3561201900000000004"}));
    // The fifth and sixth may leave together once the first was read: the
    // simulator may record them in either order.
    std::vector<std::string> lastTwo;
    for (std::size_t i = 4; i < 6; ++i)
        lastTwo.push_back(details[i].target.substr(details[i].target.rfind('=') + 1));
    EXPECT_EQ(Sorted(lastTwo),
              (std::vector<std::string>{"3561201900000000005", "3561201900000000006"}));
}

// The last of the four pieces, the postcode 310000, does not reach the line. What remains is name,
// mobile, address and the order number, with the parts of the address separated by spaces.
TEST_F(ShopSimulatorTest, FourPieceAddressBecomesARecipientLine) {
    simulator.MarketOrders().Add({"3561201987654321001", "张三", "13912345678", "浙江省", "杭州市",
                                  "西湖区", "文三路", "310000"});
    client.StartImport();
    // 张三,13912345678,浙江省 杭州市 西湖区 文三路,3561201987654321001
    EXPECT_EQ(view.box,
              "\xD5\xC5\xC8\xFD,13912345678,\xD5\xE3\xBD\xAD\xCA\xA1 \xBA\xBC\xD6\xDD\xCA\xD0 "
              "\xCE\xF7\xBA\xFE\xC7\xF8 \xCE\xC4\xC8\xFD\xC2\xB7,3561201987654321001\r\n");
}

TEST_F(ShopSimulatorTest, ThreePieceAddressLosesItsThirdPiece) {
    // Without a postcode the address has three pieces: name, mobile, address.
    simulator.MarketOrders().Add(
        {"3561201987654321002", "Li Lei", "13912345678", "A", "B", "C", "D", ""});
    // The last piece is left out here too, and this time it is the address: "A", "B", "C" and "D"
    // are all gone, and the line has three columns instead of four.
    client.StartImport();
    EXPECT_EQ(view.box, "Li Lei,13912345678,3561201987654321002\r\n");
}

// The box itself is the record of what was imported. The second run reads both list pages again,
// which is why its message still says 2 pages, but finds all 20 numbers present and sends no
// detail request.
TEST_F(ShopSimulatorTest, ImportTwiceAddsEachOrderOnce) {
    AddOrders(20);
    client.StartImport();
    const std::string first = view.box;
    client.StartImport();
    EXPECT_EQ(view.box, first);
    EXPECT_EQ(BoxLines(view.box).size(), 20u);
    EXPECT_EQ(view.messages, (std::vector<std::string>{Finished(2, 20), Finished(2, 0)}));
    EXPECT_EQ(Requests("/trade/detail/trade_order_detail.htm").size(), 20u);
}

TEST_F(ShopSimulatorTest, OrderNumbersMatchOnlyAsWholeNumbers) {
    AddOrders(3, 1000);  // 1000, 1001, 1002
    // Near misses for the lookup: 91000 ends in 1000 and 10010 starts with 1001, so neither may
    // hide those orders. 1002 is a true match and is skipped, which leaves 3 + 2 = 5 lines.
    view.box = "x,1,a b c d,91000\r\ny,2,a b c d,10010\r\nz,3,a b c d,1002\r\n";
    client.StartImport();
    const auto lines = BoxLines(view.box);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[3].ends_with(",1000"));
    EXPECT_TRUE(lines[4].ends_with(",1001"));
}

TEST_F(ShopSimulatorTest, LapseInTheMiddleKeepsTheLinesSoFar) {
    AddOrders(40);
    sim::MarketFaults faults;
    faults.lapseAfterSoldPages = 2;  // the session ends right after page 2's list
    simulator.Market().SetFaults(faults);
    client.StartImport();
    // Page 2's first detail pages (four at once) came after the lapse: the
    // login page, and nothing more was asked for once the first was read.
    EXPECT_EQ(view.messages,
              std::vector<std::string>{Gbk("店铺登陆已过期，请重新登陆店铺后再获取（已取15单）")});
    EXPECT_EQ(view.fetchStates.back(), true);
    EXPECT_EQ(BoxLines(view.box).size(), 15u) << "page 1's orders stay";
    EXPECT_EQ(Requests("/trade/itemlist/asyncSold.htm").size(), 2u);
    const auto details = Requests("/trade/detail/trade_order_detail.htm");
    ASSERT_GE(details.size(), 16u);
    ASSERT_LE(details.size(), 19u) << "only the four under way when the lapse showed";
    for (std::size_t i = 15; i < details.size(); ++i) {
        const std::string target = details[i].target;
        EXPECT_TRUE(
            target.ends_with("=3561201900000000016") || target.ends_with("=3561201900000000017") ||
            target.ends_with("=3561201900000000018") || target.ends_with("=3561201900000000019"))
            << target;
    }
    const std::size_t loginPages = Requests("/member/login.jhtml").size();
    EXPECT_GE(loginPages, 1u);
    EXPECT_LE(loginPages, details.size() - 15);
}

// One order fetched by its number after the login lapsed: the login page
// came, and the message says so.
TEST_F(ShopSimulatorTest, OneOrderAfterTheLapseNamesTheLapsedLogin) {
    AddOrders(1);
    simulator.Market().LapseSessions();
    client.ImportOrderAddress("3561201900000000001");
    EXPECT_EQ(view.messages, std::vector<std::string>{Gbk(
                                 "订单3561201900000000001详情无法读取（店铺登陆已过期），未加入")});
    EXPECT_TRUE(view.box.empty());
    EXPECT_EQ(Requests("/member/login.jhtml").size(), 1u);
}

// Fifty orders make 4 pages, but the marketplace goes on answering with page 2. The third query
// asks for page 3 and gets 2 back, which ends the import with the 2 * 15 = 30 orders read so far.
// Without that comparison the import would go round on the same page.
TEST_F(ShopSimulatorTest, PageNumberThatNeverAdvancesEndsTheImport) {
    AddOrders(50);
    sim::MarketFaults faults;
    faults.stuckPage = 2;
    simulator.Market().SetFaults(faults);
    client.StartImport();
    EXPECT_EQ(view.messages,
              std::vector<std::string>{Gbk("第3页订单获取失败：店铺返回了第2页，已停止获取") +
                                       Gbk("。已取第2页（共4页），新增30单")});
    EXPECT_EQ(view.fetchStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(BoxLines(view.box).size(), 30u);
    EXPECT_EQ(Requests("/trade/itemlist/asyncSold.htm").size(), 3u);
}

TEST_F(ShopSimulatorTest, DroppedOrSlowRepliesAreUnusableNotFatal) {
    AddOrders(3);
    sim::MarketFaults faults;
    faults.dropReplies = true;
    simulator.Market().SetFaults(faults);
    client.StartImport();
    EXPECT_EQ(view.messages, std::vector<std::string>{Gbk("淘宝无应答，请检查网络。新增0单")});
    EXPECT_TRUE(view.box.empty());
}

// Replies slower than the transport waits, from the third request of an
// import on: the lines read so far stay, nothing more is asked for, and the
// orders whose detail page never came are named for another try.
TEST_F(ShopSimulatorTest, RepliesSlowerThanTheTransportWaitsEndTheImportTruthfully) {
    AddOrders(3);
    int sent = 0;
    ShopClient impatient(cookie, runDirectory, hosts, &view,
                         [&](const std::string& url, const WinHttpApiRequestOptions& options) {
                             if (++sent == 3) {
                                 sim::MarketFaults slow;
                                 slow.slowReply = std::chrono::milliseconds(2500);
                                 simulator.Market().SetFaults(slow);
                             }
                             WinHttpApiRequestOptions shortWait = options;
                             shortWait.timeoutSeconds = 1;
                             return WinHttpApiRequest(url, shortWait);
                         });
    impatient.StartImport();
    simulator.Market().SetFaults({});
    EXPECT_EQ(view.messages,
              std::vector<std::string>{Gbk("淘宝无应答，请检查网络。已取第1页（共1页），新增1单；"
                                           "2单未取到详情（淘宝无应答），请再次获取（订单"
                                           "3561201900000000002、3561201900000000003）")});
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(BoxLines(view.box).size(), 1u);
    EXPECT_NE(view.box.find("3561201900000000001"), std::string::npos);
}

// Addresses a browser shows but a line cannot hold as they are: control
// characters become spaces, a line over 1,024 bytes is left out, and so is
// an order whose detail page cannot be read. The final message names each
// order left out.
struct AddressCase {
    // Also used as the test's name, so it has to be unique in the list and made of letters, digits
    // and underscores, as gtest demands.
    const char* name;
    std::string street;   // UTF-8, for order 3561201987654321003 between two plain orders
    bool cutDetail;       // its detail page comes cut off in the middle of the data
    std::string line;     // its line in the box (GBK); "" when left out
    // Two kinds of loss read differently: an order whose line is too long is reported as not
    // added, while one whose page was unreadable comes with a request to import again.
    std::string message;  // the final message (UTF-8)
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class ImportAddresses : public ShopSimulatorTest,
                        public ::testing::WithParamInterface<AddressCase> {};

// The odd order stands between two plain ones, so a case also shows that leaving one out does not
// stop the import or disturb its neighbours.
TEST_P(ImportAddresses, OddAddressesAreCleanedOrLeftOutAndNamed) {
    const AddressCase c = GetParam();
    AddOrders(1, 3561201987654321001LL);
    simulator.MarketOrders().Add(
        {"3561201987654321003", "Li", "139", "A", "B", "C", c.street, "310000"});
    AddOrders(1, 3561201987654321005LL);
    // The fault is tied to the middle order's number, so the detail pages of the other two still
    // arrive whole.
    if (c.cutDetail) {
        sim::MarketFaults faults;
        faults.cutDetailOf = "3561201987654321003";
        simulator.Market().SetFaults(faults);
    }
    client.StartImport();

    std::vector<std::string> expected = {
        Gbk("李0,13910000000,浙江省 杭州市 西湖区 文三路0号,3561201987654321001")};
    // An empty line means the order is left out, and then nothing is expected in its place, not
    // even a blank line.
    if (!c.line.empty()) expected.push_back(c.line);
    expected.push_back(Gbk("李0,13910000000,浙江省 杭州市 西湖区 文三路0号,3561201987654321005"));
    EXPECT_EQ(BoxLines(view.box), expected);
    EXPECT_EQ(view.messages, std::vector<std::string>{Gbk(c.message)});
    // Three requests in all cases: whether an order is left out is known only after its page was
    // asked for.
    EXPECT_EQ(Requests("/trade/detail/trade_order_detail.htm").size(), 3u);
}

// A tab is the control character that stays; NUL, escape and delete turn into a space, and CR LF
// into two, one for each byte. The NUL case passes its length, 7, because a plain literal would
// end at the NUL. The 1,024 bytes of the longest line are counted without its CR LF.
INSTANTIATE_TEST_SUITE_P(
    Streets, ImportAddresses,
    ::testing::Values(
        AddressCase{"Plain", "D", false, "Li,139,A B C D,3561201987654321003",
                    "获取完成：共1页，新增3单"},
        AddressCase{"Escape", "D\x1b[2JE", false, "Li,139,A B C D [2JE,3561201987654321003",
                    "获取完成：共1页，新增3单"},
        AddressCase{"NulTabAndDelete", std::string("D\0E\tF\x7fG", 7), false,
                    "Li,139,A B C D E\tF G,3561201987654321003", "获取完成：共1页，新增3单"},
        AddressCase{"LineBreaks", "D\r\nE", false, "Li,139,A B C D  E,3561201987654321003",
                    "获取完成：共1页，新增3单"},
        // "Li,139,A B C " is 13 bytes, ",3561201987654321003" 20: 991 bytes of
        // street make a line of exactly 1,024 bytes.
        AddressCase{"LongestLine", std::string(991, 'x'), false,
                    "Li,139,A B C " + std::string(991, 'x') + ",3561201987654321003",
                    "获取完成：共1页，新增3单"},
        AddressCase{"LineOneByteTooLong", std::string(992, 'x'), false, "",
                    "获取完成：共1页，新增2单，1单未加入（订单3561201987654321003地址过长）"},
        AddressCase{"HugeAddress", std::string(4 << 20, 'x'), false, "",
                    "获取完成：共1页，新增2单，1单未加入（订单3561201987654321003地址过长）"},
        AddressCase{"CutDetailPage", "D", true, "",
                    "获取完成：共1页，新增2单；1单未取到详情（详情页无数据），请再次获取（订单"
                    "3561201987654321003）"}),
    [](const auto& info) { return std::string(info.param.name); });

// The seller clicks "停止" while requests run: those under way (up to three
// detail pages beyond the one just reported, four being fetched at once)
// complete and their lines stay; nothing further is asked for. Twenty orders
// on two pages give 24 reports: before page 1's query (1), after it (2),
// after each detail fetch (3-17), before and after page 2's query (18, 19),
// after each detail fetch (20-24).
struct StopCase {
    // Counted from 1 over the progress reports of one import, as numbered above.
    int stopAfter;  // reports shown when the click comes
    // The detail count is also the expected number of lines in the box and the last reported sum
    // of added orders, because each detail page asked for here is readable.
    int queries, details;
    std::string message;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << "stop after report " << c.stopAfter;
}

class ImportStops : public ShopSimulatorTest, public ::testing::WithParamInterface<StopCase> {};

// The stop takes effect between requests, never inside one. Each case therefore expects as many
// lines as detail requests, and the same true at the end as an import that ran through.
TEST_P(ImportStops, StopEndsTheImportAfterTheCurrentRequest) {
    const StopCase c = GetParam();
    AddOrders(20);
    view.stopAfter = c.stopAfter;
    client.StartImport();
    EXPECT_EQ(view.messages, std::vector<std::string>{Gbk(c.message)});
    EXPECT_EQ(view.fetchStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(static_cast<int>(Requests("/trade/itemlist/asyncSold.htm").size()), c.queries);
    EXPECT_EQ(static_cast<int>(Requests("/trade/detail/trade_order_detail.htm").size()), c.details);
    EXPECT_EQ(static_cast<int>(BoxLines(view.box).size()), c.details);
    EXPECT_EQ(view.progress.back().added, c.details);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ImportStops,
    ::testing::Values(StopCase{1, 0, 0, "已停止获取：新增0单"},
                      StopCase{2, 1, 0, "已停止获取：已取第1页（共2页），新增0单"},
                      StopCase{7, 1, 8, "已停止获取：已取第1页（共2页），新增8单"},
                      StopCase{17, 1, 15, "已停止获取：已取第1页（共2页），新增15单"},
                      StopCase{19, 2, 15, "已停止获取：已取第2页（共2页），新增15单"},
                      StopCase{20, 2, 19, "已停止获取：已取第2页（共2页），新增19单"},
                      // The last order's request was under way already.
                      StopCase{23, 2, 20, "获取完成：共2页，新增20单"},
                      StopCase{24, 2, 20, "获取完成：共2页，新增20单"}),
    [](const auto& info) { return std::to_string(info.param.stopAfter); });

// The marketplace stops answering, or the shop login lapses, once the
// import sent `faultBefore` - 1 requests (the list is the first): the next
// detail request is the last one, and the import ends at once, naming what
// it got and what is left. Three orders on one page; each request waits one
// second at most.
struct EarlyEndCase {
    const char* name;
    int faultBefore;  // the request that meets the fault, from 1
    bool lapse;       // the login lapses; else the marketplace holds every reply
    int details;      // detail requests the simulator got
    int loginPages;   // requests redirected to the login form
    int boxLines;
    std::string message;  // UTF-8
};

void PrintTo(const EarlyEndCase& c, std::ostream* out) {
    *out << c.name;
}

class ImportEndsEarly : public ShopSimulatorTest,
                        public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(ImportEndsEarly, OneRequestMeetsTheFaultAndTheImportEnds) {
    const EarlyEndCase c = GetParam();
    AddOrders(3);
    const std::string detailPath = "/trade/detail/trade_order_detail.htm";
    int sent = 0;
    std::size_t detailsBeforeFault = 0;
    ShopClient impatient(cookie, runDirectory, hosts, &view,
                         [&](const std::string& url, const WinHttpApiRequestOptions& options) {
                             if (++sent == c.faultBefore) {
                                 detailsBeforeFault = Requests(detailPath).size();
                                 if (c.lapse) {
                                     simulator.Market().LapseSessions();
                                 } else {
                                     sim::MarketFaults frozen;
                                     frozen.hangReplies = true;
                                     simulator.Market().SetFaults(frozen);
                                 }
                             }
                             WinHttpApiRequestOptions shortWait = options;
                             shortWait.timeoutSeconds = 1;
                             return WinHttpApiRequest(url, shortWait);
                         });
    impatient.StartImport();
    simulator.Market().SetFaults({});
    EXPECT_EQ(view.messages, std::vector<std::string>{Gbk(c.message)});
    EXPECT_EQ(view.fetchStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(Requests("/trade/itemlist/asyncSold.htm").size(), 1u);
    const std::vector<sim::RecordedRequest> details = Requests(detailPath);
    EXPECT_EQ(static_cast<int>(details.size()), c.details);
    EXPECT_EQ(details.size() - detailsBeforeFault, 1u) << "one detail request after the fault";
    EXPECT_EQ(static_cast<int>(Requests("/member/login.jhtml").size()), c.loginPages);
    EXPECT_EQ(static_cast<int>(BoxLines(view.box).size()), c.boxLines);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ImportEndsEarly,
    ::testing::Values(
        EarlyEndCase{"MarketFreezesAfterTheList", 2, false, 1, 0, 0,
                     "淘宝无应答，请检查网络。已取第1页（共1页），新增0单；3单未取到详情（淘宝无"
                     "应答），请再次获取（订单3561201900000000001、3561201900000000002、"
                     "3561201900000000003）"},
        EarlyEndCase{"MarketFreezesAfterOneDetail", 3, false, 2, 0, 1,
                     "淘宝无应答，请检查网络。已取第1页（共1页），新增1单；2单未取到详情（淘宝无"
                     "应答），请再次获取（订单3561201900000000002、3561201900000000003）"},
        EarlyEndCase{"LoginLapsesAfterTheList", 2, true, 1, 1, 0,
                     "店铺登陆已过期，请重新登陆店铺后再获取（已取0单）"},
        EarlyEndCase{"LoginLapsesAfterTwoDetails", 4, true, 3, 1, 2,
                     "店铺登陆已过期，请重新登陆店铺后再获取（已取2单）"}),
    [](const auto& info) { return std::string(info.param.name); });

// The request headers of the three kinds, exactly as the simulator got them
// (the server keeps them sorted by name, so they are compared sorted).
TEST_F(ShopSimulatorTest, HeaderLinesOfEveryRequestKind) {
    // One order is enough to bring about all the kinds: the list query and a detail page from the
    // import, then form page, post and check page from the consignment.
    AddOrders(1, 42);
    client.StartImport();
    const std::string userAgent =
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:87.0) Gecko/20100101 "
        "Firefox/87.0";
    const std::string language =
        "Accept-Language: zh-CN,zh;q=0.8,zh-TW;q=0.7,zh-HK;q=0.5,en-US;q=0.3,en;q=0.2";
    const std::string pageAccept =
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
    // Shared by the list query and the detail page, so the detail GET carries a Content-Type as
    // well, though it has no body. Host and Origin name the marketplace, not the simulator that
    // answers.
    const std::vector<std::string> trade = {
        userAgent,
        "Accept: application/json, text/javascript, */*; q=0.01",
        language,
        "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
        "X-Requested-With: XMLHttpRequest",
        "Origin: https://trade.taobao.com",
        "Referer: https://trade.taobao.com/trade/itemlist/list_sold_items.htm?action=itemlist/"
        "SoldQueryAction&event_submit_do_query=1&auctionStatus=PAID&tabCode=waitSend&",
        "TE: Trailers",
        "Accept-Encoding: gbk, GB2312",
        "Cache-Control: no-cache",
        "Cookie: " + cookie.tradeCookie,
        "Host: trade.taobao.com",
    };
    const auto query = Requests("/trade/itemlist/asyncSold.htm").at(0);
    EXPECT_EQ(query.method, "POST");
    EXPECT_EQ(query.target,
              "/trade/itemlist/asyncSold.htm?event_submit_do_query=1&_input_charset=utf8&=");
    // A copy, because the detail page below is compared with the list without a length.
    // Content-Length depends on the body and is taken from the request received.
    auto withLength = trade;
    withLength.push_back("Content-Length: " + std::to_string(query.body.size()));
    EXPECT_EQ(HeaderLines(query), Sorted(withLength));

    const auto detail = Requests("/trade/detail/trade_order_detail.htm").at(0);
    EXPECT_EQ(detail.method, "GET");
    EXPECT_EQ(detail.target, "/trade/detail/trade_order_detail.htm?biz_order_id=42");
    EXPECT_EQ(HeaderLines(detail), Sorted(trade));

    client.ConsignOrder({"ZTO", "7300001", "42"});
    const auto form = Requests("/user/consign.htm");
    ASSERT_EQ(form.size(), 3u) << "form page, post, form page again";
    EXPECT_EQ(form[2].method, "GET");
    // The check after the post is the same request as the first form fetch, so it is compared with
    // that one and not with a second list.
    EXPECT_EQ(HeaderLines(form[2]), HeaderLines(form[0]));
    EXPECT_EQ(form[0].method, "GET");
    EXPECT_EQ(form[0].target, "/user/consign.htm?trade_id=42");
    // The logistics host gets the logistics cookie, not the trade cookie used above.
    EXPECT_EQ(HeaderLines(form[0]), Sorted({
                                        "Host: wuliu.taobao.com",
                                        userAgent,
                                        pageAccept,
                                        language,
                                        "Upgrade-Insecure-Requests: 1",
                                        "Cache-Control: max-age=0",
                                        "Accept-Encoding: gbk, GB2312",
                                        "Cookie: " + cookie.logisticsCookie,
                                    }));
    EXPECT_EQ(form[1].method, "POST");
    EXPECT_EQ(form[1].target, "/user/consign.htm?trade_id=42");
    // Compared with the form fetch, the post adds Content-Type, Origin, Referer and TE and has a
    // different Cache-Control. The Referer is the address of the form page it answers.
    EXPECT_EQ(HeaderLines(form[1]),
              Sorted({
                  userAgent,
                  pageAccept,
                  language,
                  "Content-Type: application/x-www-form-urlencoded",
                  "Origin: https://wuliu.taobao.com",
                  "Upgrade-Insecure-Requests: 1",
                  "TE: Trailers",
                  "Referer: https://wuliu.taobao.com/user/consign.htm?trade_id=42",
                  "Accept-Encoding: gbk, GB2312",
                  "Cache-Control: no-cache",
                  "Cookie: " + cookie.logisticsCookie,
                  "Host: wuliu.taobao.com",
                  "Content-Length: " + std::to_string(form[1].body.size()),
              }));
}

// --- consignment -----------------------------------------------------------

std::string Hex(unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    // The high four bits pick the first digit and the low four the second: 0xD6 gives 13 and 6, so
    // "%D6". The parameter is unsigned, which keeps the shift within 0 to 15 for bytes from 0x80
    // on.
    return {'%', digits[byte >> 4], digits[byte & 15]};
}

// Encoding A on GBK bytes or B on UTF-8 bytes: letters, digits, "-" and "."
// stay; encoding C: every byte as %XX.
std::string Percent(const std::string& bytes, bool keepUnreserved) {
    std::string out;
    // Taken as unsigned char because plain char may be signed, and the range checks and Hex() are
    // meant to see values from 0 to 255.
    for (const unsigned char c : bytes) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Without keepUnreserved even letters are escaped. With it "A 1" becomes "A%201": a space
        // is %20 and not "+", and "_" is escaped too, as %5F.
        out += keepUnreserved && keep ? std::string(1, static_cast<char>(c)) : Hex(c);
    }
    return out;
}

// The body table: fields by name (B and C mark the two fields sent in
// encodings B and C), fixed pieces starting with "&".
const char* const kBodyTable[] = {
    "source",
    "callUrl",
    "_tb_token_",
    "tradeId",
    "taobaoTradeId",
    "branchName",
    "branchCode",
    "courierName",
    "courierMobile",
    "courierId",
    "cpName",
    "&selected_tab=logis%3Aoffline",
    "receiverDetail",
    "receiverZipCode",
    "receiverProvince",
    "receiverCity",
    "receiverDistrict",
    "receiverContactName",
    "receiverTown",
    "receiverPhone",
    "receiverTelePhone",
    "receiverMobilePhone",
    "fetcherContactName",
    "fetcherPhone",
    "fetcherMobilephone",
    "addressFull",
    "fetcherZipCode",
    "isOverSea",
    "flag",
    "forwardFlag",
    "province",
    "&action=user%2Fconsign_action",
    "event_submit_do_online_consign",
    "&event_submit_do_offline_consign=1",
    "event_submit_do_nosheet_consign",
    "event_submit_do_dummy",
    "event_submit_do_cod_consign",
    "event_submit_do_store_consign",
    "event_submit_do_refresh_address",
    "event_submit_do_refresh_store",
    "event_submit_do_store_cod_consign",
    "event_submit_do_refresh_address_ensured",
    "B:event_submit_do_submit_oversea",
    "&isFreshUser=false",
    "&J_SetUrl=%2F%2Fwuliu.taobao.com%2Fuser%2Fconsign_setting.htm%3Ftab_source%3DsetDefCompanies",
    "offlineNewFlag",
    "companyId",
    "_fmw.r._0.count",
    "_fmw.r._0.c",
    "_fmw.r._0.p",
    "_fmw.r._0.ci",
    "_fmw.r._0.d",
    "_fmw.r._0.to",
    "_fmw.r._0.i",
    "_fmw.r._0.di",
    "_fmw.r._0.coun",
    "_fmw.r._0.adr",
    "_fmw.r._0.dd",
    "_fmw.r._0.ad",
    "_fmw.r._0.z",
    "_fmw.r._0.ddd",
    "_fmw.r._0.ph",
    "_fmw.r._0.b",
    "_fmw.r._0.t",
    "_fmw.r._0.mo",
    "splitFlag",
    "orderGoodsListSize",
    "_fmw.n._0.g",
    "_fmw.f._0.co",
    "_fmw.f._0.coun",
    "_fmw.f._0.c",
    "_fmw.f._0.p",
    "_fmw.f._0.ci",
    "_fmw.f._0.cou",
    "_fmw.f._0.adr",
    "_fmw.f._0.dd",
    "_fmw.f._0.ad",
    "_fmw.f._0.z",
    "_fmw.f._0.ddd",
    "_fmw.f._0.ph",
    "_fmw.f._0.b",
    "_fmw.f._0.t",
    "_fmw.f._0.m",
    "_fmw.re._0.co",
    "_fmw.re._0.coun",
    "_fmw.re._0.c",
    "_fmw.re._0.p",
    "_fmw.re._0.ci",
    "_fmw.re._0.cou",
    "_fmw.re._0.adr",
    "C:_fmw.re._0.dd",
    "_fmw.re._0.ad",
    "_fmw.re._0.z",
    "_fmw.re._0.ddd",
    "_fmw.re._0.ph",
    "_fmw.re._0.b",
    "_fmw.re._0.t",
    "initialWeightOld",
    "_fmw.re._0.m",
    "_fmw.f._0.f",
    "_fmw.f._0.fe",
    "_fmw.f._0.fet",
    "companyName"};

// The body a browser would post for the form the simulator served, built
// from the form's own field values.
std::string ExpectedBody(const sim::MarketOrder& order, const std::string& token,
                         const std::string& mailNo, const std::string& companyCode) {
    // The field values come from the simulator's own form, so the expected body is worked out
    // without the client's page reading and a mistake there cannot hide on both sides.
    const auto fields = sim::MarketSite::ConsignFormFields(order, token);
    std::string body;
    // Counts the fields written by name. It decides whether an "&" is due and is checked against
    // the table's size at the end; the fixed pieces do not count.
    int copied = 0;
    for (const char* entry : kBodyTable) {
        std::string name = entry;
        // Fixed pieces bring their own "&" and are already encoded, so they go in as they stand.
        if (name.starts_with("&")) {
            body += name;
            continue;
        }
        char encoding = 'A';
        // Splits a marker off: "B:event_submit_do_submit_oversea" gives encoding B and the bare
        // name. Names without a colon in second place keep encoding A.
        if (name.size() > 2 && name[1] == ':') {
            encoding = name[0];
            name = name.substr(2);
        }
        std::string value;  // UTF-8; absent field or no value attribute: empty
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const auto& f) { return f.first == name; });
        // A field that the form lacks and one without a value attribute both still go into the
        // body, as "name=" with nothing after it.
        if (field != fields.end() && field->second) value = *field->second;
        // Encoding A converts to GBK before escaping, B and C escape the UTF-8 bytes. The
        // character 中 is %D6%D0 in A and %E4%B8%AD in B and C.
        const std::string encoded = encoding == 'A'   ? Percent(charset::Utf8ToGbk(value), true)
                                    : encoding == 'B' ? Percent(value, true)
                                                      : Percent(value, false);
        // The counter rises after the comparison, so the first field alone goes without an "&".
        // The names are written unescaped.
        body += (copied++ == 0 ? "" : "&") + name + "=" + encoded;
    }
    // The number of named rows in the table, fixed pieces left out. A row lost or added by
    // accident shows up here, apart from any difference in the body.
    EXPECT_EQ(copied, 98);
    // These three come last and are not escaped, so a test using this helper must choose values
    // that need no escaping, such as "73100-2.B".
    return body + "&orderId=" + order.orderNumber + "&mailNo=" + mailNo +
           "&companyCode=" + companyCode;
}

std::string TokenOf(const std::string& cookieText) {
    const std::string marker = "_tb_token_=";
    const auto at = cookieText.find(marker);
    // Without a token the result is empty, and the comparison of bodies then shows the difference.
    if (at == std::string::npos) return {};
    const auto end = cookieText.find(';', at);
    // The value runs to the next ";" or to the end of the text. In "a=1; _tb_token_=xyz" plus ";"
    // the marker is at 5 and 11 long and the ";" at 19, so 19 - 5 - 11 = 3 characters are taken.
    return cookieText.substr(at + marker.size(),
                             end == std::string::npos ? end : end - at - marker.size());
}

// Reads in binary, so GBK bytes and line ends come back unchanged. A file that cannot be opened
// gives an empty string and no error, so a search in the result fails rather than the read.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST_F(ShopSimulatorTest, ConsignmentBodyIsTheFormPostedBackByteForByte) {
    AddOrders(1, 3561201987654321009LL);
    const sim::MarketOrder order = simulator.MarketOrders().All().at(0);
    const ConsignRequest request{"ZTO", "73100-2.B", order.orderNumber};
    const ConsignOutcome outcome = client.ConsignOrder(request);
    EXPECT_EQ(outcome.state, ConsignState::kShipped);
    EXPECT_EQ(outcome.text, Gbk("已发货"));

    const auto posts = simulator.Market().Consignments();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body,
              ExpectedBody(order, TokenOf(cookie.logisticsCookie), "73100-2.B", "ZTO"));
    EXPECT_TRUE(posts[0].tokenMatched);
    EXPECT_TRUE(posts[0].accepted);
    const auto shipped = simulator.MarketOrders().Find(order.orderNumber);
    EXPECT_EQ(shipped->state, sim::MarketOrderState::kShipped);
    EXPECT_EQ(shipped->mailNo, "73100-2.B");
    EXPECT_EQ(shipped->companyCode, "ZTO");

    const std::string dump =
        ReadFile(runDirectory / "config" / "tmp" / (order.orderNumber + ".html"));
    EXPECT_NE(dump.find(Gbk("发货成功")), std::string::npos);

    // Shipped now: the form page has no order marker, nothing more is posted
    // and the dump of the first post stays as it was.
    EXPECT_EQ(client.BuildConsignForm(request), "");
    const ConsignOutcome again = client.ConsignOrder(request);
    EXPECT_EQ(again.state, ConsignState::kNotAwaiting);
    EXPECT_EQ(again.text, Gbk("不在待发货（可能已发货）"));
    EXPECT_EQ(simulator.Market().Consignments().size(), 1u);
    EXPECT_EQ(Requests("/user/consign.htm").size(), 5u)
        << "form page, post, form page, then two form pages";
    EXPECT_EQ(ReadFile(runDirectory / "config" / "tmp" / (order.orderNumber + ".html")), dump);
}

// A refusal leaves the order awaiting shipment, so the second attempt may post again. Both replies
// go to the same file, 77.html, and the later one replaces the earlier.
TEST_F(ShopSimulatorTest, ConsigningTwiceFetchesTheFormTwiceAndKeepsTheSecondReply) {
    AddOrders(1, 77);
    client.ConsignOrder({"ZTO", "", "77"});  // no tracking number: refused, not shipped
    client.ConsignOrder({"ZTO", "7300002", "77"});
    const auto posts = simulator.Market().Consignments();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_FALSE(posts[0].accepted);
    EXPECT_TRUE(posts[1].accepted);
    const std::string dump = ReadFile(runDirectory / "config" / "tmp" / "77.html");
    EXPECT_NE(dump.find(Gbk("发货成功")), std::string::npos);
}

TEST_F(ShopSimulatorTest, UnknownOrLapsedOrderPostsNothingAndWritesNoFile) {
    AddOrders(2, 88);
    EXPECT_EQ(client.ConsignOrder({"ZTO", "1", "404"}).state, ConsignState::kNotAwaiting);
    // Shipped elsewhere meanwhile (another tool, the marketplace's own page).
    ASSERT_TRUE(simulator.MarketOrders().MarkShipped("89", "X1", "YTO"));
    EXPECT_EQ(client.ConsignOrder({"ZTO", "1", "89"}).state, ConsignState::kNotAwaiting);
    simulator.Market().LapseSessions();
    const ConsignOutcome lapsed = client.ConsignOrder({"ZTO", "1", "88"});
    EXPECT_EQ(lapsed.state, ConsignState::kLoginExpired);
    EXPECT_EQ(lapsed.text, Gbk("店铺登陆已过期"));
    EXPECT_TRUE(simulator.Market().Consignments().empty());
    EXPECT_TRUE(std::filesystem::is_empty(runDirectory / "config" / "tmp"));
    EXPECT_EQ(simulator.MarketOrders().Find("88")->state, sim::MarketOrderState::kAwaitingShipment);
}

TEST_F(ShopSimulatorTest, RefusedPostReadsAsFailedWithTheReplysErrorText) {
    AddOrders(1, 90);
    // Starts from the faults in force and changes one, so any others stay as they are.
    auto faults = simulator.Market().Faults();
    faults.refuseConsignments = "运单号不符合规则";
    simulator.Market().SetFaults(faults);
    const ConsignOutcome outcome = client.ConsignOrder({"ZTO", "7300009", "90"});
    // The check page was read and shows the order still awaiting shipment, so the refusal is
    // certain. That makes it kFailed and not kUnknown, and a retry may follow.
    EXPECT_EQ(outcome.state, ConsignState::kFailed);
    EXPECT_EQ(outcome.text, Gbk("发货失败：淘宝未接受（运单号不符合规则）"));
    EXPECT_TRUE(IsRetryable(outcome.state));
    // The reply is kept all the same.
    EXPECT_NE(ReadFile(runDirectory / "config" / "tmp" / "90.html").find(Gbk("运单号不符合规则")),
              std::string::npos);

    // Accepted once the fault is gone.
    simulator.Market().SetFaults({});
    // The same request with the same tracking number goes through, so the refusal left nothing
    // behind that would block a retry.
    EXPECT_EQ(client.ConsignOrder({"ZTO", "7300009", "90"}).state, ConsignState::kShipped);
}

// The login page met before a post gives kLoginExpired, as in the lapsed order above. Met after
// the post it must give kUnknown, because the order may already be on its way, and here it is.
TEST_F(ShopSimulatorTest, SessionLapsingRightAfterThePostLeavesTheOutcomeUnknown) {
    AddOrders(1, 91);
    auto faults = simulator.Market().Faults();
    faults.lapseAfterConsignments = 1;
    simulator.Market().SetFaults(faults);
    const ConsignOutcome outcome = client.ConsignOrder({"ZTO", "7300010", "91"});
    // Shipped in truth, but the check afterwards met the login page.
    EXPECT_EQ(outcome.state, ConsignState::kUnknown);
    EXPECT_EQ(outcome.text, Gbk("结果未知，请到淘宝后台核对"));
    EXPECT_EQ(simulator.MarketOrders().Find("91")->state, sim::MarketOrderState::kShipped);
}

TEST_F(ShopSimulatorTest, NoAnswerBeforeOrAfterThePost) {
    AddOrders(2, 92);
    // The transport fails from the `failFrom`-th request on (1-based).
    int sent = 0;
    // Held by reference in the lambda, so one client can be given a different point of failure for
    // each consignment.
    int failFrom = 0;
    ShopClient flaky(cookie, runDirectory, hosts, &view,
                     [&](const std::string& url, const WinHttpApiRequestOptions& options) {
                         if (++sent >= failFrom) {
                             // The status text is optional for the caller, hence the test for
                             // null. An empty string as reply is how this transport reports
                             // failure.
                             if (options.statusText) *options.statusText = "timed out";
                             return std::string();
                         }
                         return WinHttpApiRequest(url, options);
                     });
    // The form page itself gets no answer. Nothing was posted, so the outcome is a plain failure
    // and not an unknown one.
    failFrom = 1;
    const ConsignOutcome before = flaky.ConsignOrder({"ZTO", "7300011", "92"});
    EXPECT_EQ(before.state, ConsignState::kFailed);
    EXPECT_EQ(before.text, Gbk("未发货：淘宝无应答"));
    EXPECT_TRUE(simulator.Market().Consignments().empty());

    // Starts the count anew, so that failFrom refers to the second consignment's own requests.
    sent = 0;
    failFrom = 3;  // form page and post go through, the check after does not
    const ConsignOutcome after = flaky.ConsignOrder({"ZTO", "7300012", "93"});
    EXPECT_EQ(after.state, ConsignState::kUnknown);
    // Order 93's post did arrive. The single record also shows that the first attempt, for 92,
    // sent nothing.
    EXPECT_EQ(simulator.Market().Consignments().size(), 1u);
}

// A consignment verdict comes only from pages seen whole. Each case spoils
// one reply on the wire after the marketplace handled the request; the
// marketplace's own record (posts, order state) is the independent truth.
TEST_F(ShopSimulatorTest, ConsignmentReadsOnlyWholePages) {
    using Kind = sim::ReplyCut::Kind;
    // Byte offsets in the order's form page as the marketplace serves it.
    AddOrders(1, 70);
    // A copy, so that cookies set by this direct request do not change the fixture's cookie, which
    // the client uses in the cases below.
    std::string logistics = cookie.logisticsCookie;
    const std::string page =
        WinHttpApiRequest(hosts.LogisticsOrigin() + "/user/consign.htm?trade_id=70",
                          {.requestCookies = &logistics, .replyCookies = &logistics});
    // The two landmarks a form page is judged by. Their offsets, measured on order 70's page,
    // place the cuts for the orders of all cases.
    const std::size_t marker = page.find("var orderId = ");
    const std::size_t token = page.find("_tb_token_");
    ASSERT_NE(marker, std::string::npos);
    // The marker has to come first, or a page cut just before the token would lack the marker too
    // and the second case would repeat the first.
    ASSERT_LT(marker, token);
    ASSERT_NE(token, std::string::npos);

    // Names the nth request by that method to the consign page and the number of reply bytes let
    // through. kCut breaks the reply off, while kShortened delivers the short text as if it were
    // complete, so the transport has no error to report.
    const auto cut = [](const char* method, int nth, std::size_t keep, Kind kind = Kind::kCut) {
        return sim::ReplyCut{method, "/user/consign.htm", nth, keep, kind};
    };
    // The post divides the two texts. A form page not read whole means nothing was sent and a
    // retry is asked for; a check page not read whole means the post is out and its result open.
    const std::string formCut = Gbk("未发货：发货页面未读完整，请重试");
    const std::string unknown = Gbk("结果未知，请到淘宝后台核对");
    struct Case {
        const char* name;
        std::vector<sim::ReplyCut> cuts;  // GET 1 is the form, POST 1 the post, GET 2 the check
        bool refused;                     // the marketplace refuses the post
        // What the client may conclude, as against `shipped`, which is what really happened. With
        // an accepted post and a cut check page they differ: unknown here, shipped in the books. A
        // damaged reply to the post does not matter as long as the check page is whole.
        ConsignState state;
        std::string text;
        std::size_t posts;
        bool shipped;  // in the marketplace's books
    } cases[] = {
        {"form cut before the order marker",
         {cut("GET", 1, marker - 1)},
         false,
         ConsignState::kFailed,
         formCut,
         0,
         false},
        {"form cut before the token",
         {cut("GET", 1, token - 1)},
         false,
         ConsignState::kFailed,
         formCut,
         0,
         false},
        {"form cut before the token, sent as a whole reply",
         {cut("GET", 1, token - 1, Kind::kShortened)},
         false,
         ConsignState::kFailed,
         formCut,
         0,
         false},
        {"empty form page",
         {cut("GET", 1, 0, Kind::kShortened)},
         false,
         ConsignState::kFailed,
         formCut,
         0,
         false},
        {"refused post, check page cut before the marker",
         {cut("GET", 2, marker - 1)},
         true,
         ConsignState::kUnknown,
         unknown,
         1,
         false},
        {"refused post, empty check page",
         {cut("GET", 2, 0, Kind::kShortened)},
         true,
         ConsignState::kUnknown,
         unknown,
         1,
         false},
        {"refused post, check page half sent as a whole reply",
         {cut("GET", 2, marker - 1, Kind::kShortened)},
         true,
         ConsignState::kUnknown,
         unknown,
         1,
         false},
        {"accepted post, check page cut",
         {cut("GET", 2, 200)},
         false,
         ConsignState::kUnknown,
         unknown,
         1,
         true},
        {"post landed, its reply cut",
         {cut("POST", 1, 10)},
         false,
         ConsignState::kShipped,
         Gbk("已发货"),
         1,
         true},
        {"post landed, its reply lost",
         {cut("POST", 1, 0)},
         false,
         ConsignState::kShipped,
         Gbk("已发货"),
         1,
         true},
        {"refused post, whole check page",
         {},
         true,
         ConsignState::kFailed,
         Gbk("发货失败：淘宝未接受（运单号不符合规则）"),
         1,
         false},
    };
    // Each case gets an order of its own, 7001 to 7011, so an order shipped in one case cannot
    // affect the next.
    long long number = 7000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tradeId = std::to_string(++number);
        AddOrders(1, number);
        // Built anew in each round, so neither cuts nor a refusal carry over from the case before.
        sim::MarketFaults faults;
        faults.cutReplies = c.cuts;
        if (c.refused) faults.refuseConsignments = "运单号不符合规则";
        simulator.Market().SetFaults(faults);
        // The marketplace keeps the posts of all earlier cases, so the number for this case is a
        // difference.
        const std::size_t postsBefore = simulator.Market().Consignments().size();

        const ConsignOutcome outcome = client.ConsignOrder({"ZTO", "7300100", tradeId});
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(simulator.Market().Consignments().size() - postsBefore, c.posts);
        EXPECT_EQ(
            simulator.MarketOrders().Find(tradeId)->state,
            c.shipped ? sim::MarketOrderState::kShipped : sim::MarketOrderState::kAwaitingShipment);
        // Whatever was not seen shipped is sent again by a retry.
        EXPECT_EQ(IsRetryable(outcome.state), !c.shipped || c.state == ConsignState::kUnknown);
    }
}

TEST_F(ShopSimulatorTest, FormWithoutItsTokenIsNotPosted) {
    AddOrders(1, 94);
    // The marketplace's whole page, its token field taken out on the way.
    ShopClient client(cookie, runDirectory, hosts, &view,
                      [](const std::string& url, const WinHttpApiRequestOptions& options) {
                          std::string page = WinHttpApiRequest(url, options);
                          // Method 0 is the GET of the form page; the reply to a post would pass
                          // unchanged.
                          if (options.method == 0) {
                              const std::size_t at = page.find("name=\"_tb_token_\"");
                              // The 17 characters are name="_tb_token_" with both quotes. The
                              // order marker and the rest of the page stay, so the missing token
                              // is the one reason left for not posting.
                              if (at != std::string::npos) page.replace(at, 17, "name=\"other\"");
                          }
                          return page;
                      });
    const ConsignOutcome outcome = client.ConsignOrder({"ZTO", "7300013", "94"});
    EXPECT_EQ(outcome.state, ConsignState::kFailed);
    EXPECT_EQ(outcome.text, Gbk("未发货：发货页面缺少_tb_token_"));
    EXPECT_TRUE(simulator.Market().Consignments().empty());
}

TEST_F(ShopSimulatorTest, ReplyDumpIsPrivateAndNeverFollowsALink) {
    AddOrders(1, 95);
    const auto tmp = runDirectory / "config" / "tmp";
    const auto victim = runDirectory / "victim.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the link is made.
    std::ofstream(victim) << "keep";
    // The link stands exactly where the reply of order 95 will be written. Opening that path for
    // writing in the usual way would overwrite victim.txt.
    std::filesystem::create_symlink(victim, tmp / "95.html");

    client.ConsignOrder({"ZTO", "7300014", "95"});
    ASSERT_EQ(simulator.Market().Consignments().size(), 1u);
    EXPECT_EQ(ReadFile(victim), "keep");
    // The link was replaced by a file of its own, which holds the reply and which the owner alone
    // may read and write.
    EXPECT_FALSE(std::filesystem::is_symlink(tmp / "95.html"));
    EXPECT_NE(ReadFile(tmp / "95.html").find(Gbk("发货成功")), std::string::npos);
    EXPECT_EQ(std::filesystem::status(tmp / "95.html").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ShopSimulatorTest, DumpFileOfAnUnsafeOrderNumberStaysInTheScratchDirectory) {
    // An order number as a seller might have typed it into the member site.
    const std::string tradeId = "../..\\C:evil \xD6\xD0";
    simulator.MarketOrders().Add({tradeId, "a", "1", "b", "c", "d", "e", "1"});
    client.ConsignOrder({"ZTO", "7300003", tradeId});
    ASSERT_EQ(simulator.Market().Consignments().size(), 1u);
    // The marketplace still gets the number exactly as it is; the replacement concerns the file
    // name alone.
    EXPECT_EQ(simulator.Market().Consignments()[0].tradeId, tradeId);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runDirectory)) {
        if (entry.is_regular_file())
            written.push_back(entry.path().lexically_relative(runDirectory).string());
    }
    // "../..\" gives six underscores, the colon one, and the space and two GBK bytes three;
    // letters stay. The walk covers the whole run directory, so this is also the one regular file
    // in it.
    EXPECT_EQ(written, std::vector<std::string>{"config/tmp/______C_evil___.html"});
}

TEST(ShopSimulatorCertificates, LoadedFromFilesServeLikeMadeOnes) {
    // The process number keeps test runs going on at the same time from sharing files.
    const std::string base = ::testing::TempDir() + "tovanu-shop-cert-" + std::to_string(getpid());
    const MarketHosts hosts;
    // The certificate has to name both hosts, since the trade and the logistics site are served
    // under it.
    const auto made = sim::SimCertificates::Make("Saved CA", {hosts.tradeHost, hosts.logisticsHost},
                                                 base + "-ca.pem");
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->Save(base + "-server.pem", base + "-key.pem"));
    // The CA certificate is given in place of the key, and loading has to fail instead of yielding
    // a server that cannot start.
    EXPECT_FALSE(
        sim::SimCertificates::Load(base + "-server.pem", base + "-ca.pem", base + "-ca.pem"))
        << "a certificate is no key";

    sim::SimulatorOptions options;
    options.certificateFile = base + "-server.pem";
    options.keyFile = base + "-key.pem";
    options.caFile = base + "-ca.pem";
    sim::Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());
    EXPECT_EQ(simulator.CaFile(), base + "-ca.pem");
    // The client below is given no address, so it reaches the simulator through this routing,
    // which lies outside the client and has to be ended again for the sake of later tests.
    ASSERT_TRUE(RouteMarketTo(hosts, "127.0.0.1", simulator.MarketPort(), simulator.CaFile()));
    ShopCookie cookie;
    cookie.tradeCookie = simulator.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
    ShopClient client(cookie, ::testing::TempDir());
    EXPECT_TRUE(client.CheckSession());
    EndMarketRouting();
    simulator.Stop();
    // remove() returns false for a file that is not there, so this cleans up and also shows that
    // stopping the simulator deleted none of the three.
    for (const char* suffix : {"-ca.pem", "-server.pem", "-key.pem"})
        EXPECT_TRUE(std::filesystem::remove(base + suffix)) << "a loaded CA file stays";
}

}  // namespace
}  // namespace tovanu::test
