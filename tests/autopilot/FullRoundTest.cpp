// One 全自动 round against both simulators: the marketplace's paid orders
// imported through the real transport, the gift order placed on the member
// site, a real journal file. What the member site placed and charged is
// asserted beside what the round reports.
#include "autopilot/FullRound.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/CancelToken.h"
#include "data/Charset.h"
#include "data/Events.h"
#include "journal/ShipmentJournal.h"
#include "member/MemberApi.h"
#include "shop/MarketRouting.h"
#include "shop/ShopClient.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// The main window's box: what the round must leave alone.
class WindowView : public ShopView {
public:
    std::string RecipientText() const override { return box; }
    // Really appends, so a round that filled the seller's box would be seen when the test finds it
    // not empty.
    void AppendRecipientText(std::string_view text) override { box += text; }
    void SetFetchEnabled(bool) override {}
    // The shop name that the journal's rows are expected to carry.
    std::string ShopName() const override { return "tovanu_shop"; }
    void SetShopName(std::string_view) override {}
    // Kept rather than shown; a round runs unattended, so the tests want this empty.
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }

    std::string box;
    std::vector<std::string> messages;
};

// Joins a real ShopClient, MemberApi and journal file to one simulator that plays both sites. A
// test adds paid orders, adjusts settings or the simulator's behaviour, calls Run, and then
// compares three accounts of what happened: the round's Result, the member site's orders and
// balance, and the rows in the journal file.
class FullRoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
        sim::SimulatorOptions options;
        // No orders of the simulator's own, so the counts in each test come from AddOrders alone.
        options.seed.marketOrders.clear();
        // Called when the simulator holds back a reply to a request it has already handled. The
        // flag is atomic because the simulator may answer on another thread than the test's.
        options.replyHeld = [this](const sim::HeldReply&) { replyHeld = true; };
        simulator = std::make_unique<sim::Simulator>(options);
        // Must come before the routing, which needs the port and CA file of the running simulator.
        ASSERT_TRUE(simulator->Start());
        ASSERT_TRUE(
            RouteMarketTo(hosts, "127.0.0.1", simulator->MarketPort(), simulator->CaFile()));
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::path(::testing::TempDir()) /
                    ("tovanu-fullround-" + std::to_string(::getpid()) + "-" + test->name());
        fs::remove_all(directory);
        fs::create_directories(directory / "config" / "tmp");
        // One login gives the cookies for both the trade and the logistics side.
        const std::string cookies =
            simulator->Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
        ASSERT_FALSE(cookies.empty());
        cookie.tradeCookie = cookies;
        cookie.logisticsCookie = cookies;
        journal = ShipmentJournal::Open(directory / "journal.db").journal;
        ASSERT_TRUE(journal);
        shop = std::make_unique<ShopClient>(cookie, directory, hosts, &window);
        // The shop and FullRound work on the same journal here. Only a raw pointer is handed over;
        // the fixture stays the owner.
        shop->SetJournal(journal.get());
        api.SetSiteDomain(simulator->MemberDomain());
        ASSERT_EQ(api.Login(sim::kDemoUserName, sim::kDemoPassword).GetText("status"), "1");
        // The gift 洗衣粉(100g) at 1.50 and the first sender, as the page keeps them.
        settings.giftRecord = Record(api.GetGiftTypes(), "item_id", "11");
        settings.senderRecord = Record(api.GetSenderAddresses(), "address_id", "101");
        ASSERT_FALSE(settings.giftRecord.empty());
        ASSERT_FALSE(settings.senderRecord.empty());
        // In fen: a cap of 2.00 yuan over the gift's 1.50, and a budget of 100.00, enough for 66
        // gifts. Tests that want a limit to be met lower one of these.
        settings.priceCap = 200;
        settings.dailyBudget = 10000;
    }

    void TearDown() override {
        // The call names no hosts object, so the routing is not undone by the fixture's own end.
        // It runs even when an ASSERT in SetUp stopped the setup halfway.
        EndMarketRouting();
        fs::remove_all(directory);
    }

    // Returns the whole matching object as JSON, the form in which the settings keep a gift or
    // sender. An id that is not in the list gives "", which SetUp's ASSERTs catch before any test
    // starts.
    static std::string Record(const JsonDocument& reply, const std::string& key,
                              const std::string& id) {
        const JsonDocument items = reply.GetObject("list");
        for (int i = 0; i < items.GetCount(""); ++i) {
            const JsonDocument item = items.GetArrayItem(i);
            if (item.GetText(key) == id) return item.ToJson();
        }
        return {};
    }

    // Paid orders 3561201900000000001 on; an empty district makes a bad address.
    void AddOrders(int count, int first = 1, int badAt = 0) {
        for (int i = first; i < first + count; ++i) {
            char number[32];
            // Two digits after a fixed prefix of 17 make 19 in all, so count and first must keep i
            // below 100. AddOrders(3, 5) adds the numbers ending in 05, 06 and 07.
            std::snprintf(number, sizeof number, "35612019000000000%02d", i);
            // The phone's last digit is i modulo 10, which keeps it at eleven digits; from the
            // tenth order on phones repeat, but order numbers do not.
            simulator->MarketOrders().Add({number, "李" + std::to_string(i),
                                           "1391000000" + std::to_string(i % 10), "浙江省",
                                           "杭州市", i == badAt ? "" : "西湖区",
                                           "文三路" + std::to_string(i) + "号", "310000"});
        }
    }

    // A new FullRound each time, so what a second round knows of the first comes from the journal,
    // the shop client and the two sites, not from the round object.
    FullRound::Result Run() {
        FullRound round(api, *shop, journal.get());
        return round.Run(settings, std::time(nullptr));
    }

    // The order number travels to the member site as the last field of the receipt text, where a
    // postcode would stand, so recZipcode is what ties a gift to its marketplace order.
    std::vector<std::string> SiteOrderNumbers() {
        std::vector<std::string> numbers;
        for (const sim::GiftOrder& order : simulator->Member().Orders())
            numbers.push_back(order.recZipcode);
        return numbers;
    }

    // In fen and straight from the simulator, so a charge the round did not report still shows.
    // The demo member starts with 50000.
    sim::Fen Balance() { return simulator->Member().FindMember(sim::kDemoUserName)->balance; }

    // The rows of `sql` read from the journal file with SQLite itself, each
    // row's columns joined by a space.
    std::vector<std::string> Stored(const std::string& sql) const {
        // A second, read-only connection: what it returns is really in the file, whatever the
        // ShipmentJournal object believes.
        sqlite3* db = nullptr;
        sqlite3_open_v2((directory / "journal.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::vector<std::string> rows;
        // A wrong query gives a row that no test expects; an empty result could pass for "nothing
        // stored". The statement is then null, which the loop checks and sqlite3_finalize accepts.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            rows.push_back("(error)");
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string& row = rows.emplace_back();
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // SQLite returns a null pointer for NULL. It is spelled out so that a missing
                // value differs from an empty text.
                const auto* text = sqlite3_column_text(statement, column);
                if (column > 0) row += " ";
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }
    // Every decision the journal holds: order, verdict (0 ordered, 1 held,
    // 2 skipped), reason.
    std::vector<std::string> Decisions() const {
        // Sorted by round and then by row, so the result does not hang on the order SQLite happens
        // to read in. An empty reason leaves a space at the end, as in "3561201900000000001 0 ".
        return Stored("SELECT trade_id, verdict, reason FROM auto_decision ORDER BY round_id, id");
    }

    // "全自动：16:20 " of the round's own time, by the C library.
    static std::string Clock(std::time_t at) {
        std::tm local{};
        // Uses the zone set in SetUp. Callers pass result.at, not the present time, so a minute
        // that turns over during the test does no harm.
        localtime_r(&at, &local);
        char text[8];
        std::strftime(text, sizeof text, "%H:%M", &local);
        return Gbk("全自动：") + text + " ";
    }

    std::atomic<bool> replyHeld{false};  // the simulator holds a reply it handled
    std::unique_ptr<sim::Simulator> simulator;
    MarketHosts hosts;
    ShopCookie cookie;
    WindowView window;
    fs::path directory;
    // Declared before shop and therefore destroyed after it, as shop holds a pointer to this
    // journal. The window stands above shop for the same reason.
    std::unique_ptr<ShipmentJournal> journal;
    std::unique_ptr<ShopClient> shop;
    MemberApi api;
    FullRound::Settings settings;
};

// Number and reason in the round's own order, so one comparison checks how many rows are held,
// which ones, why and in what sequence.
std::vector<std::string> Reasons(const FullRound::Result& result) {
    std::vector<std::string> reasons;
    for (const FullRound::HeldRow& row : result.held)
        reasons.push_back(row.orderNumber + " " + row.reason);
    return reasons;
}

// Five orders, the third without a district. One bad address must not stop the rest: four gifts at
// 150 fen make 600, and the site's list, the round's result and the journal must all agree on
// that.
TEST_F(FullRoundTest, BadAddressIsHeldAndTheOthersOrderedInOneOrder) {
    AddOrders(5, 1, 3);
    const FullRound::Result result = Run();

    EXPECT_EQ(SiteOrderNumbers(),
              (std::vector<std::string>{"3561201900000000001", "3561201900000000002",
                                        "3561201900000000004", "3561201900000000005"}));
    const std::vector<sim::GiftOrder> placed = simulator->Member().Orders();
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].giftTypeId, "11");
    EXPECT_EQ(placed[0].senderAddressId, "101");
    EXPECT_EQ(placed[0].recName, "李1");
    EXPECT_EQ(placed[0].recDistrict, "西湖区");
    EXPECT_EQ(placed[3].batch, placed[0].batch);  // one order for all four
    EXPECT_EQ(Balance(), 50000 - 600);

    EXPECT_EQ(result.newOrders, 5);
    EXPECT_EQ(result.ordered, 4);
    EXPECT_EQ(result.amount, 600);
    EXPECT_EQ(result.placement, FullRound::Placement::kPlaced);
    EXPECT_EQ(Reasons(result),
              (std::vector<std::string>{
                  Gbk("3561201900000000003 地址检测未通过：地址格式不对:李3,13910000003,"
                      "浙江省 杭州市  文三路3号,3561201900000000003")}));
    EXPECT_EQ(result.StatusText(), Clock(result.at) + Gbk("新单5，下单4（￥6.00），待处理1"));
    // The main window's box is not the round's.
    EXPECT_EQ(window.box, "");
    EXPECT_TRUE(window.messages.empty());
    // The journal holds the spend as the site confirmed it.
    EXPECT_EQ(journal->SpentSince(result.at - 60), 600);
    // ...and the round, each row's decision, all under the shop's name.
    EXPECT_EQ(Decisions(),
              (std::vector<std::string>{
                  "3561201900000000001 0 ", "3561201900000000002 0 ",
                  Gbk("3561201900000000003 1 地址检测未通过：地址格式不对:李3,13910000003,"
                      "浙江省 杭州市  文三路3号,3561201900000000003"),
                  "3561201900000000004 0 ", "3561201900000000005 0 "}));
    // The two comparisons come back as 1 when true, which avoids expecting exact times. After the
    // shop follow 5 new, 4 ordered, 600 fen, 0 unknown and 1 held, and the note is the same text
    // as StatusText.
    EXPECT_EQ(Stored("SELECT started_at = " + std::to_string(result.at) +
                     ", ended_at >= started_at, shop, new_orders, ordered, amount_fen, unknown, "
                     "held, note FROM auto_round"),
              (std::vector<std::string>{"1 1 tovanu_shop 5 4 600 0 1 " + Clock(result.at) +
                                        Gbk("新单5，下单4（￥6.00），待处理1")}));
    // UNION ALL keeps one row per table even though the names are equal; UNION would merge them. A
    // second name in either table would add a row and fail the test.
    EXPECT_EQ(Stored("SELECT DISTINCT shop FROM gift_order UNION ALL "
                     "SELECT DISTINCT shop FROM auto_decision"),
              (std::vector<std::string>{"tovanu_shop", "tovanu_shop"}));
}

// The gift costs 150 fen and the cap is now 100. All rows of a round get the same gift, so the
// price holds every one of them and the member site receives no order.
TEST_F(FullRoundTest, PriceOverTheCapHoldsEveryRow) {
    AddOrders(2);
    settings.priceCap = 100;
    const FullRound::Result result = Run();

    EXPECT_TRUE(simulator->Member().Orders().empty());
    EXPECT_EQ(Balance(), 50000);
    EXPECT_EQ(Reasons(result),
              (std::vector<std::string>{Gbk("3561201900000000001 单价1.50元超过上限1.00元"),
                                        Gbk("3561201900000000002 单价1.50元超过上限1.00元")}));
    EXPECT_EQ(Decisions(),
              (std::vector<std::string>{Gbk("3561201900000000001 1 单价1.50元超过上限1.00元"),
                                        Gbk("3561201900000000002 1 单价1.50元超过上限1.00元")}));
    EXPECT_EQ(result.StatusText(), Clock(result.at) + Gbk("新单2，下单0（￥0.00），待处理2"));
}

// 450 fen pays for exactly three gifts at 150, so spending the budget to the last fen is allowed.
// The first three in order number are placed, and the other two are held rather than the whole
// round.
TEST_F(FullRoundTest, BudgetReachedMidRoundOrdersOnlyWhatFits) {
    AddOrders(5);
    settings.dailyBudget = 450;
    const FullRound::Result result = Run();

    EXPECT_EQ(SiteOrderNumbers(),
              (std::vector<std::string>{"3561201900000000001", "3561201900000000002",
                                        "3561201900000000003"}));
    EXPECT_EQ(Balance(), 50000 - 450);
    EXPECT_EQ(Reasons(result),
              (std::vector<std::string>{Gbk("3561201900000000004 今日预算已用完"),
                                        Gbk("3561201900000000005 今日预算已用完")}));
    EXPECT_EQ(result.StatusText(), Clock(result.at) + Gbk("新单5，下单3（￥4.50），待处理2"));
    EXPECT_EQ(Decisions(),
              (std::vector<std::string>{"3561201900000000001 0 ", "3561201900000000002 0 ",
                                        "3561201900000000003 0 ",
                                        Gbk("3561201900000000004 1 今日预算已用完"),
                                        Gbk("3561201900000000005 1 今日预算已用完")}));
    // Held for the budget is an ordinary outcome; journalError is kept for a journal that fails.
    EXPECT_EQ(result.journalError, "");
}

// An order the seller dismissed in the journal (from this program or
// another on the same file) is skipped, neither ordered nor held; the
// budget goes to the next one.
TEST_F(FullRoundTest, DismissedOrderIsSkipped) {
    AddOrders(3);
    // Room for two gifts. Were the dismissed order counted against it, only one of the other two
    // would be placed.
    settings.dailyBudget = 300;
    // A second handle on the same file, which shows that the round sees a dismissal made elsewhere
    // and not only its own journal object's.
    auto other = ShipmentJournal::Open(directory / "journal.db").journal;
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->DismissOrder("3561201900000000001", std::time(nullptr)));
    const FullRound::Result result = Run();

    EXPECT_EQ(SiteOrderNumbers(),
              (std::vector<std::string>{"3561201900000000002", "3561201900000000003"}));
    EXPECT_EQ(Balance(), 50000 - 300);
    EXPECT_TRUE(result.held.empty());
    // Still recorded, with verdict 2, and still one of the three new orders in the status text,
    // but not among those waiting for the seller.
    EXPECT_EQ(Decisions(),
              (std::vector<std::string>{"3561201900000000001 2 ", "3561201900000000002 0 ",
                                        "3561201900000000003 0 "}));
    EXPECT_EQ(result.StatusText(), Clock(result.at) + Gbk("新单3，下单2（￥3.00），待处理0"));
}

// The journal cannot be written: nothing is placed or charged, and the
// result says why, so that 全自动 can pause.
TEST_F(FullRoundTest, JournalThatCannotBeWrittenOrdersNothingAndSaysSo) {
    // The two ways to have no usable journal. Without a record of what was placed a later round
    // could pay for the same order twice, so both must stop before the member site is asked to
    // place anything.
    const struct {
        const char* name;
        bool locked;  // else: no journal at all
        std::string journalError;
        std::string held;
    } cases[] = {
        {"locked_by_another_program", true, Gbk("发货记录无法写入（文件被其他程序占用）"),
         Gbk("发货记录无法写入（文件被其他程序占用），未下单。")},
        {"no_journal", false, Gbk("发货记录无法使用，为免重复付款，暂不能下单。"),
         Gbk("发货记录无法使用，为免重复付款，暂不能下单。")},
    };
    // Added once for both cases: neither places a gift, so the second finds the same two orders.
    AddOrders(2);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        sqlite3* other = nullptr;
        if (each.locked) {
            ASSERT_EQ(sqlite3_open((directory / "journal.db").c_str(), &other), SQLITE_OK);
            // Held by another connection for the whole round, this lock keeps the journal from
            // writing.
            ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // The null pointer goes to the round alone; shop keeps the journal it was given in SetUp.
        FullRound round(api, *shop, each.locked ? journal.get() : nullptr);
        const FullRound::Result result = round.Run(settings, std::time(nullptr));
        // The lock must go before Stored reads the file and before the next case runs.
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        EXPECT_TRUE(simulator->Member().Orders().empty());
        EXPECT_EQ(Balance(), 50000);
        EXPECT_EQ(result.placement, FullRound::Placement::kNone);
        EXPECT_EQ(result.journalError, each.journalError);
        EXPECT_EQ(Reasons(result), (std::vector<std::string>{"3561201900000000001 " + each.held,
                                                             "3561201900000000002 " + each.held}));
        // No round and no gift row, so nothing half written is left to count against a later
        // budget.
        EXPECT_EQ(Stored("SELECT count(*) FROM auto_round"), std::vector<std::string>{"0"});
        EXPECT_EQ(Stored("SELECT count(*) FROM gift_order"), std::vector<std::string>{"0"});
    }
}

// The journal and the sites remember the first round. The four orders with gifts are not offered
// again, so the number of gifts and the balance stay as they were; the bad address is met anew and
// gets the same answer.
TEST_F(FullRoundTest, SecondRoundOrdersNothingAgain) {
    AddOrders(5, 1, 3);
    ASSERT_EQ(Run().ordered, 4);
    const FullRound::Result second = Run();

    EXPECT_EQ(simulator->Member().Orders().size(), 4u);
    EXPECT_EQ(Balance(), 50000 - 600);
    // Only the order that got no gift comes again, held again.
    EXPECT_EQ(second.newOrders, 1);
    EXPECT_EQ(second.placement, FullRound::Placement::kNone);
    ASSERT_EQ(second.held.size(), 1u);
    EXPECT_EQ(second.held[0].orderNumber, "3561201900000000003");
    EXPECT_EQ(second.StatusText(), Clock(second.at) + Gbk("新单1，下单0（￥0.00），待处理1"));
}

TEST_F(FullRoundTest, LostPlacementReplyCountsAgainstTheNextRoundsBudget) {
    AddOrders(4);
    settings.dailyBudget = 1000;
    // The site places and charges the four, then the reply is lost.
    simulator->Member().DropRepliesAfterHandling("/Api/immediately_order", 1);
    const FullRound::Result first = Run();
    ASSERT_EQ(simulator->Member().Orders().size(), 4u);
    EXPECT_EQ(Balance(), 50000 - 600);
    // Neither placed nor refused: the round cannot know. The four are therefore counted as
    // unknown, not as ordered or held, and their 600 fen stay reserved in the budget.
    EXPECT_EQ(first.placement, FullRound::Placement::kUnknown);
    EXPECT_EQ(first.ordered, 0);
    EXPECT_EQ(first.unknown, 4);
    EXPECT_EQ(first.StatusText(),
              Clock(first.at) + Gbk("新单4，下单0（￥0.00），结果未知4，待处理0"));

    // Three more arrive: 6.00 of the 10.00 is taken, two fit.
    AddOrders(3, 5);
    // 1000 less the 600 in doubt leaves 400: two gifts take 300 and a third would need 450. The
    // first four come up again as new, since the shop has no gift noted for them, and are held so
    // that they are not paid for twice.
    const FullRound::Result second = Run();
    EXPECT_EQ(SiteOrderNumbers(),
              (std::vector<std::string>{"3561201900000000001", "3561201900000000002",
                                        "3561201900000000003", "3561201900000000004",
                                        "3561201900000000005", "3561201900000000006"}));
    // 600 from the first round, whose reply was lost, and 300 from this one.
    EXPECT_EQ(Balance(), 50000 - 900);
    EXPECT_EQ(Reasons(second), (std::vector<std::string>{
                                   Gbk("3561201900000000001 7天内已下过礼品"),
                                   Gbk("3561201900000000002 7天内已下过礼品"),
                                   Gbk("3561201900000000003 7天内已下过礼品"),
                                   Gbk("3561201900000000004 7天内已下过礼品"),
                                   Gbk("3561201900000000007 今日预算已用完"),
                               }));
    // Seven new are the four again and three more; five held are those four and the one over the
    // budget.
    EXPECT_EQ(second.StatusText(), Clock(second.at) + Gbk("新单7，下单2（￥3.00），待处理5"));
}

// The balance query was handled but its reply never came (held until the
// round's work was stopped): the rows are held for that, not for a balance
// the site never gave.
TEST_F(FullRoundTest, UnansweredBalanceHoldsTheRowsWithThatReason) {
    AddOrders(2);
    // Holds one reply to the balance query. The site has handled the request, but the client gets
    // no answer.
    simulator->Member().HoldReplyAfterHandling("/Api/userinfo", 1);
    CancelToken stop;
    const CancelToken::Scope scope(stop);
    // Cancels only once the reply is known to be held. An earlier cancel would stop the import
    // instead, and the rows would not reach the balance check. The hook refers to stop, so it is
    // declared after it and ends before it.
    const ScopedWaitingHook stopOnceHeld([&] {
        if (replyHeld) stop.Cancel();
    });
    const FullRound::Result result = Run();

    EXPECT_TRUE(replyHeld);
    EXPECT_TRUE(simulator->Member().Orders().empty());
    EXPECT_EQ(Balance(), 50000);
    EXPECT_EQ(result.placement, FullRound::Placement::kNone);
    EXPECT_EQ(Reasons(result),
              (std::vector<std::string>{Gbk("3561201900000000001 会员站没有回应，无法读取余额"),
                                        Gbk("3561201900000000002 会员站没有回应，无法读取余额")}));
    EXPECT_EQ(result.StatusText(), Clock(result.at) + Gbk("新单2，下单0（￥0.00），待处理2"));
}

// The site takes or refuses an order as a whole, so one address it does not serve holds all three
// rows, each with the same words. Unlike a lost reply, a refusal is a definite answer, and the
// reserved money is given back.
TEST_F(FullRoundTest, RefusedOrderHoldsItsRowsWithTheSitesWords) {
    AddOrders(3);
    simulator->Member().RefuseAddress("文三路2号");
    const FullRound::Result result = Run();

    EXPECT_TRUE(simulator->Member().Orders().empty());
    EXPECT_EQ(Balance(), 50000);
    EXPECT_EQ(result.placement, FullRound::Placement::kRefused);
    const std::string refusal =
        Gbk("第2行收货地址不在配送范围，无法下单：李2,13910000002,浙江省 杭州市 西湖区 文三路2号,"
            "3561201900000000002");
    EXPECT_EQ(Reasons(result), (std::vector<std::string>{"3561201900000000001 " + refusal,
                                                         "3561201900000000002 " + refusal,
                                                         "3561201900000000003 " + refusal}));
    // Nothing spent: the journal let the refused rows go, and holds each
    // with the site's words.
    EXPECT_EQ(journal->SpentSince(result.at - 60), 0);
    EXPECT_EQ(Decisions(), (std::vector<std::string>{"3561201900000000001 1 " + refusal,
                                                     "3561201900000000002 1 " + refusal,
                                                     "3561201900000000003 1 " + refusal}));
    EXPECT_EQ(result.StatusText(), Clock(result.at) + Gbk("新单3，下单0（￥0.00），待处理3"));
}

// The gift is placed through the API directly, so this journal knows nothing of it and only the
// member site's own order list can show it. At the keyboard the seller would be asked whether to
// order anyway; a round has nobody to ask, so the question becomes the reason for holding.
TEST_F(FullRoundTest, GiftFromAnotherComputerHoldsTheRowsWithTheReviewsQuestion) {
    AddOrders(2);
    // Another copy of the program, with its own journal, ordered for the first.
    ASSERT_EQ(api.PlaceOrder("type_id=11&delivery=101&receipt=" +
                             MemberApi::EncodeParam(Gbk("李1,13910000001,浙江省 杭州市 西湖区 "
                                                        "文三路1号,3561201900000000001\r\n")))
                  .GetText("status"),
              "1");
    // Read before the round, while the site has just this one order.
    const std::string orderTime = simulator->Member().Orders()[0].orderTime;
    const FullRound::Result result = Run();

    EXPECT_EQ(simulator->Member().Orders().size(), 1u);
    // Only the gift placed by hand above was charged.
    EXPECT_EQ(Balance(), 50000 - 150);
    // substr(5, 11) drops the year and the seconds: "2026-12-15 17:30:00" would give "12-15
    // 17:30".
    const std::string question = Gbk("第 1 行的订单 3561…001 已于 ") + orderTime.substr(5, 11) +
                                 Gbk(" 在会员站下过礼品，仍然下单？");
    // The question concerns the first row only, but it stands against the order as a whole, so the
    // second row is held with it.
    EXPECT_EQ(Reasons(result), (std::vector<std::string>{"3561201900000000001 " + question,
                                                         "3561201900000000002 " + question}));
    EXPECT_EQ(result.StatusText(), Clock(result.at) + Gbk("新单2，下单0（￥0.00），待处理2"));
}

}  // namespace
}  // namespace tovanu
