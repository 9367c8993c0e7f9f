// ShopClient with the shipment journal, against the marketplace simulator:
// the posting entry is in the file before the post leaves, an order shipped
// is never posted again, an earlier post's unknown result is settled by the
// marketplace's page, and orders that already got a gift stay out of the
// import. The file is read back with SQLite itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ShopSimulatorFixture.h"
#include "data/Charset.h"
#include "journal/ShipmentJournal.h"

namespace tovanu::test {
namespace {

using charset::Gbk;

class ShopJournalTest : public ShopSimulatorTest {
protected:
    void SetUp() override {
        ShopSimulatorTest::SetUp();
        journal = ShipmentJournal::Open(JournalFile()).journal;
        ASSERT_TRUE(journal);
        client.SetJournal(journal.get());
    }

    std::filesystem::path JournalFile() const { return runDirectory / "config" / "journal.db"; }

    // One value read with SQLite itself, past the journal's code.
    std::string Query(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(JournalFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string value = "(none)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            value = text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    std::size_t Posts(const std::string& tradeId) {
        std::size_t count = 0;
        for (const auto& post : simulator.Market().Consignments())
            count += post.tradeId == tradeId;
        return count;
    }

    // Consignment requests of one method the marketplace received.
    std::size_t ConsignRequests(const std::string& method) {
        std::size_t count = 0;
        for (const auto& request : simulator.Requests().ForPath("/user/consign.htm"))
            count += request.method == method;
        return count;
    }

    std::string ReadText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<ShipmentJournal> journal;
};

TEST_F(ShopJournalTest, PostingEntryIsInTheFileBeforeThePostLeaves) {
    AddOrders(1, 3561201900000000101LL);
    std::string seenAtPost;
    ShopClient watched(cookie, runDirectory, hosts, &view,
                       [&](const std::string& url, const WinHttpApiRequestOptions& options) {
                           if (options.method == 1) {
                               seenAtPost = Query(
                                   "SELECT posted || ',' || mail_no || ',' || "
                                   "coalesce(outcome, 'none') FROM consignment");
                           }
                           return WinHttpApiRequest(url, options);
                       });
    watched.SetJournal(journal.get());
    const auto outcome = watched.ConsignOrder({"ZTO", "7300101", "3561201900000000101"});
    EXPECT_EQ(outcome.state, ConsignState::kShipped);
    EXPECT_EQ(seenAtPost, "1,7300101,none");
    EXPECT_EQ(Query("SELECT outcome || ',' || detail FROM consignment"), "1," + Gbk("已发货"));
}

TEST_F(ShopJournalTest, LostResultIsSettledByTheMarketplaceAndNothingIsPostedTwice) {
    const std::string order = "3561201900000000102";
    AddOrders(1, 3561201900000000102LL);
    // The post lands; the page read after it is cut short.
    sim::MarketFaults faults;
    faults.cutReplies = {{"GET", "/user/consign.htm", 2, 100}};
    simulator.Market().SetFaults(faults);
    const auto first = client.ConsignOrder({"ZTO", "7300102", order});
    EXPECT_EQ(first.state, ConsignState::kUnknown);
    EXPECT_EQ(first.text, Gbk("结果未知，请到淘宝后台核对"));
    simulator.Market().SetFaults({});

    // A retry meets an order no longer awaiting shipment: our own post did it.
    const auto retry = client.ConsignOrder({"ZTO", "7300102", order});
    EXPECT_EQ(retry.state, ConsignState::kShipped);
    EXPECT_EQ(retry.text, Gbk("已发货（经核对）"));
    EXPECT_EQ(Posts(order), 1u);

    // From now on the order is not even asked for.
    const std::size_t requests = simulator.Requests().ForPath("/user/consign.htm").size();
    EXPECT_EQ(client.ConsignOrder({"ZTO", "7300102", order}).state, ConsignState::kShipped);
    EXPECT_EQ(simulator.Requests().ForPath("/user/consign.htm").size(), requests);
    EXPECT_EQ(Posts(order), 1u);
}

// A post of ours whose result was never seen (the program died during it)
// may still land until its whole-call limit and a margin have passed: until
// then the order is checked and not posted; after that a form still there is.
TEST_F(ShopJournalTest, PostThatMayStillLandIsCheckedUntilItCanNoLongerLand) {
    const std::string order = "3561201900000000104";
    AddOrders(1, 3561201900000000104LL);
    std::int64_t now = 1'800'000'000;
    client.SetClock([&] { return now; });
    // What a program killed during a post leaves: the entry, no outcome.
    ASSERT_TRUE(journal->BeginPost(order, "ZTO", "7300104", now));

    now += 100;
    const auto early = client.ConsignOrder({"ZTO", "7300104", order});
    EXPECT_EQ(early.state, ConsignState::kUnknown);
    EXPECT_EQ(early.text, Gbk("结果未知，上次发货请求可能仍在处理，80秒后再核对"));
    EXPECT_EQ(ConsignRequests("GET"), 1u);
    EXPECT_EQ(Posts(order), 0u);

    now += 80;
    const auto late = client.ConsignOrder({"ZTO", "7300104", order});
    EXPECT_EQ(late.state, ConsignState::kShipped);
    EXPECT_EQ(late.text, Gbk("已发货"));
    EXPECT_EQ(Posts(order), 1u);
}

// Pages the marketplace answers that are not this order's form nor its
// not-awaiting page never give a final result by themselves: only the whole
// list of orders awaiting shipment can settle them. Otherwise nothing is
// called shipped or not awaiting, the row can be retried, and a retry ships
// the order once.
TEST_F(ShopJournalTest, UnrecognisedAndBusyPagesLeaveTheOrderOpen) {
    const std::string busy;  // the simulator's own busy page
    const std::string strange = "<p>亲，访问受限，请稍后再试</p>";
    const std::string otherOrder =
        "<div class=\"error\">订单 3561201900000000999 "
        "当前状态不能发货，请到已卖出的宝贝中查看</div>";
    const struct Case {
        const char* name;
        int nthGet;  // 1: the form page before the post, 2: the page after it
        std::string body;
        bool listBusy;  // the list of orders awaiting shipment answers busy
        ConsignState state;
        const char* text;
        std::size_t posts;
        const char* retryText;
    } cases[] = {
        {"busy before the post", 1, busy, false, ConsignState::kFailed,
         "未发货：淘宝系统繁忙，请稍后重试", 0, "已发货"},
        {"busy after the post", 2, busy, false, ConsignState::kUnknown,
         "结果未知：淘宝系统繁忙，稍后再核对", 1, "已发货（经核对）"},
        {"strange page before the post, the order listed", 1, strange, false,
         ConsignState::kUnknown, "结果未知：淘宝返回了无法识别的页面，已保存", 0, "已发货"},
        {"strange page after the post, the list busy", 2, strange, true, ConsignState::kUnknown,
         "结果未知：淘宝返回了无法识别的页面，已保存", 1, "已发货（经核对）"},
        {"strange page after the post, the order gone from the list", 2, strange, false,
         ConsignState::kShipped, "已发货", 1, "已发货"},
        {"another order's page before the post", 1, otherOrder, false, ConsignState::kUnknown,
         "结果未知：淘宝返回了无法识别的页面，已保存", 0, "已发货"},
        {"another order's page after the post, the list busy", 2, otherOrder, true,
         ConsignState::kUnknown, "结果未知：淘宝返回了无法识别的页面，已保存", 1,
         "已发货（经核对）"},
    };
    long long number = 3561201900000000401LL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string order = std::to_string(number);
        AddOrders(1, number++);
        sim::MarketFaults faults;
        faults.replacedReplies = {{"GET", "/user/consign.htm", c.nthGet, c.body}};
        if (c.listBusy)
            faults.replacedReplies.push_back({"POST", "/trade/itemlist/asyncSold.htm", 1, ""});
        simulator.Market().SetFaults(faults);
        const auto first = client.ConsignOrder({"ZTO", "7300401", order});
        EXPECT_EQ(first.state, c.state);
        EXPECT_EQ(first.text, Gbk(c.text));
        EXPECT_EQ(Posts(order), c.posts);
        if (first.state != ConsignState::kShipped) {
            // Nothing final in the file either: no shipped or not-awaiting outcome.
            EXPECT_EQ(Query("SELECT count(*) FROM consignment WHERE trade_id = '" + order +
                            "' AND outcome IN (1, 2, 5)"),
                      "0");
            const auto kept = runDirectory / "config" / "tmp" / (order + "-page.html");
            if (!c.body.empty()) {
                EXPECT_NE(ReadText(kept).find(Gbk(c.body)), std::string::npos);
            } else {
                EXPECT_FALSE(std::filesystem::exists(kept));
            }
        }

        simulator.Market().SetFaults({});
        const auto retry = client.ConsignOrder({"ZTO", "7300401", order});
        EXPECT_EQ(retry.state, ConsignState::kShipped);
        EXPECT_EQ(retry.text, Gbk(c.retryText));
        EXPECT_EQ(Posts(order), 1u);
    }
}

// An order shipped elsewhere (the seller in the back office) whose form page
// comes back as a page of no known kind: the whole list of orders awaiting
// shipment lacks it, so it is not awaiting, and nothing is posted.
TEST_F(ShopJournalTest, OrderMissingFromTheWholeAwaitingListIsNotPosted) {
    const std::string order = "3561201900000000108";
    AddOrders(20, 3561201900000000101LL);  // two pages of the list
    ASSERT_TRUE(simulator.MarketOrders().MarkShipped(order, "SF1", "SF"));
    sim::MarketFaults faults;
    faults.replacedReplies = {{"GET", "/user/consign.htm", 1, "<p>亲，访问受限，请稍后再试</p>"}};
    simulator.Market().SetFaults(faults);
    const auto outcome = client.ConsignOrder({"ZTO", "7300108", order});
    EXPECT_EQ(outcome.state, ConsignState::kNotAwaiting);
    EXPECT_EQ(outcome.text, Gbk("不在待发货（可能已发货）"));
    EXPECT_EQ(Posts(order), 0u);
    EXPECT_EQ(simulator.Requests().ForPath("/trade/itemlist/asyncSold.htm").size(), 2u);
}

// Two runs on one journal (two connections to the file): while one run's
// post is on its way, the other reads the same form and is refused the
// journal's claim of the order; it checks again once the post can no longer
// land, and the order is posted once.
TEST_F(ShopJournalTest, ClaimKeepsASecondRunFromPostingTheSameOrder) {
    const std::string order = "3561201900000000105";
    AddOrders(1, 3561201900000000105LL);
    std::int64_t now = 1'800'000'000;
    auto otherJournal = ShipmentJournal::Open(JournalFile()).journal;
    ASSERT_TRUE(otherJournal);
    ShopClient other(cookie, runDirectory, hosts);
    other.SetJournal(otherJournal.get());
    other.SetClock([&] { return now + 5; });
    ConsignOutcome seenByOther;
    ShopClient first(cookie, runDirectory, hosts, &view,
                     [&](const std::string& url, const WinHttpApiRequestOptions& options) {
                         // The other run starts just as this post leaves.
                         if (options.method == 1) {
                             seenByOther = other.ConsignOrder({"ZTO", "7300105", order});
                         }
                         return WinHttpApiRequest(url, options);
                     });
    first.SetJournal(journal.get());
    first.SetClock([&] { return now; });

    const auto outcome = first.ConsignOrder({"ZTO", "7300105", order});
    EXPECT_EQ(outcome.state, ConsignState::kShipped);
    EXPECT_EQ(seenByOther.state, ConsignState::kUnknown);
    EXPECT_EQ(seenByOther.text, Gbk("结果未知，上次发货请求可能仍在处理，175秒后再核对"));
    EXPECT_EQ(Posts(order), 1u);
    // The other run's next look reads the shipment from the journal.
    const auto later = other.ConsignOrder({"ZTO", "7300105", order});
    EXPECT_EQ(later.state, ConsignState::kShipped);
    EXPECT_EQ(Posts(order), 1u);
}

// The other way round: the second run has read the form when the first one
// ships the order; its claim finds the shipment and it posts nothing.
TEST_F(ShopJournalTest, ClaimFindsAShipmentRecordedSinceTheFormWasRead) {
    const std::string order = "3561201900000000106";
    AddOrders(1, 3561201900000000106LL);
    auto otherJournal = ShipmentJournal::Open(JournalFile()).journal;
    ASSERT_TRUE(otherJournal);
    ShopClient first(cookie, runDirectory, hosts);
    first.SetJournal(journal.get());
    ConsignOutcome seenByFirst;
    ShopClient second(cookie, runDirectory, hosts, &view,
                      [&](const std::string& url, const WinHttpApiRequestOptions& options) {
                          std::string page = WinHttpApiRequest(url, options);
                          // The first run ships the order once this form is read.
                          if (options.method == 0 && seenByFirst.text.empty()) {
                              seenByFirst = first.ConsignOrder({"ZTO", "7300106", order});
                          }
                          return page;
                      });
    second.SetJournal(otherJournal.get());
    const auto outcome = second.ConsignOrder({"ZTO", "7300106", order});
    EXPECT_EQ(seenByFirst.text, Gbk("已发货"));
    EXPECT_EQ(outcome.state, ConsignState::kShipped);
    EXPECT_EQ(outcome.text, Gbk("已发货"));
    EXPECT_EQ(Posts(order), 1u);
}

TEST_F(ShopJournalTest, WithoutAJournalEntryNothingIsPosted) {
    const std::string order = "3561201900000000103";
    AddOrders(1, 3561201900000000103LL);
    {
        SCOPED_TRACE("the file is locked by another program");
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(JournalFile().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto outcome = client.ConsignOrder({"ZTO", "7300103", order});
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(outcome.state, ConsignState::kFailed);
        EXPECT_EQ(outcome.text, Gbk("未发货：发货记录无法写入（文件被其他程序占用）"));
        EXPECT_TRUE(IsRetryable(outcome.state));
        EXPECT_EQ(Posts(order), 0u);
    }
    {
        SCOPED_TRACE("the journal could not be opened");
        client.SetJournal(nullptr);
        const auto outcome = client.ConsignOrder({"ZTO", "7300103", order});
        EXPECT_EQ(outcome.text, Gbk("未发货：发货记录无法使用"));
        EXPECT_EQ(Posts(order), 0u);
    }
}

// The journal fails late: another program holds the file between the post
// and the entry of its outcome. The order shipped; its entry keeps no
// outcome, so the next attempt checks the order and posts nothing.
TEST_F(ShopJournalTest, JournalLockedBetweenThePostAndItsOutcomeIsCheckedNextTime) {
    const std::string order = "3561201900000000107";
    AddOrders(1, 3561201900000000107LL);
    sqlite3* other = nullptr;
    int gets = 0;
    ShopClient locked(cookie, runDirectory, hosts, &view,
                      [&](const std::string& url, const WinHttpApiRequestOptions& options) {
                          // Taken as the page after the post is asked for.
                          if (options.method == 0 && ++gets == 2) {
                              sqlite3_open(JournalFile().c_str(), &other);
                              sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
                          }
                          return WinHttpApiRequest(url, options);
                      });
    locked.SetJournal(journal.get());
    const auto outcome = locked.ConsignOrder({"ZTO", "7300107", order});
    ASSERT_NE(other, nullptr);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(outcome.text, Gbk("已发货"));
    EXPECT_EQ(Posts(order), 1u);
    EXPECT_EQ(Query("SELECT coalesce(outcome, 'none') FROM consignment"), "none");

    const auto next = client.ConsignOrder({"ZTO", "7300107", order});
    EXPECT_EQ(next.state, ConsignState::kShipped);
    EXPECT_EQ(next.text, Gbk("已发货（经核对）"));
    EXPECT_EQ(Posts(order), 1u);
}

TEST_F(ShopJournalTest, ImportPassesOverOrdersThatGotAGift) {
    AddOrders(3, 3561201900000000201LL);
    GiftOrderEntry gift;
    gift.tradeId = "3561201900000000202";
    const auto attempt = journal->BeginPlacement({gift}, 1);
    ASSERT_TRUE(attempt);
    ASSERT_TRUE(journal->ConfirmPlacement(*attempt));
    // An order whose placement is still unknown is imported: it may not have landed.
    gift.tradeId = "3561201900000000203";
    ASSERT_TRUE(journal->BeginPlacement({gift}, 2));

    client.StartImport();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], Gbk("获取完成：共1页，新增2单（1单已下过礼品，未重复加入）"));
    EXPECT_EQ(view.box.find("3561201900000000202"), std::string::npos);
    EXPECT_NE(view.box.find("3561201900000000201"), std::string::npos);
    EXPECT_NE(view.box.find("3561201900000000203"), std::string::npos);
    EXPECT_TRUE(Requests("/trade/detail/trade_order_detail.htm").size() == 2u);
}

// The program killed (SIGKILL) during a consignment loop, while a post waits
// for its reply: the file reads "ok", the post shows no outcome, and a run
// after the restart sends no order a second time.
TEST_F(ShopJournalTest, KilledDuringTheLoopPostsNothingTwice) {
    constexpr int kOrders = 5;
    constexpr long long kFirst = 3561201900000000301LL;
    AddOrders(kOrders, kFirst);
    std::vector<std::string> trades;
    for (int i = 0; i < kOrders; ++i)
        trades.push_back(std::to_string(kFirst + i));
    // Each reply waits, so the kill finds a post whose answer has not come.
    sim::MarketFaults faults;
    faults.slowReply = std::chrono::milliseconds(400);
    simulator.Market().SetFaults(faults);
    journal.reset();
    const auto loop = [&](ShopClient& shop) {
        std::vector<ConsignOutcome> outcomes;
        for (int i = 0; i < kOrders; ++i)
            outcomes.push_back(shop.ConsignOrder({"ZTO", "73003" + std::to_string(i), trades[i]}));
        return outcomes;
    };

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto own = ShipmentJournal::Open(JournalFile()).journal;
        ShopClient shop(cookie, runDirectory, hosts);
        shop.SetJournal(own.get());
        loop(shop);
        _exit(0);
    }
    // Killed once the marketplace has taken the third post.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (simulator.Market().Consignments().size() < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(simulator.Market().Consignments().size(), 3u);

    EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
    journal = ShipmentJournal::Open(JournalFile()).journal;
    ASSERT_TRUE(journal);
    const auto interrupted = journal->LastConsignment(trades[2]);
    ASSERT_TRUE(interrupted);
    EXPECT_TRUE(interrupted->posted);
    EXPECT_FALSE(interrupted->outcome);

    // After the restart: the interrupted order is checked, not posted again.
    simulator.Market().SetFaults({});
    client.SetJournal(journal.get());
    const std::vector<ConsignOutcome> outcomes = loop(client);
    EXPECT_EQ(outcomes[2].text, Gbk("已发货（经核对）"));
    for (int i = 0; i < kOrders; ++i) {
        SCOPED_TRACE(trades[i]);
        EXPECT_EQ(outcomes[i].state, ConsignState::kShipped);
        EXPECT_EQ(Posts(trades[i]), 1u);
    }
}

// Two program copies (two processes) consign the same five orders at the
// same moment with one journal file: each order is posted exactly once.
TEST_F(ShopJournalTest, TwoProcessesOnOneJournalPostEachOrderOnce) {
    constexpr int kOrders = 5;
    constexpr long long kFirst = 3561201900000000501LL;
    AddOrders(kOrders, kFirst);
    // Slow replies keep both copies on the same order at the same time.
    sim::MarketFaults faults;
    faults.slowReply = std::chrono::milliseconds(150);
    simulator.Market().SetFaults(faults);
    journal.reset();
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(start[1]);
            char go = 0;
            if (read(start[0], &go, 1) != 1) _exit(2);
            auto own = ShipmentJournal::Open(JournalFile()).journal;
            if (!own) _exit(3);
            ShopClient shop(cookie, runDirectory, hosts);
            shop.SetJournal(own.get());
            for (int i = 0; i < kOrders; ++i)
                shop.ConsignOrder({"ZTO", "73005" + std::to_string(i), std::to_string(kFirst + i)});
            _exit(0);
        }
    }
    close(start[0]);
    const char go[2] = {1, 1};
    ASSERT_EQ(write(start[1], go, 2), 2);
    close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int i = 0; i < kOrders; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Posts(std::to_string(kFirst + i)), 1u);
    }
}

}  // namespace
}  // namespace tovanu::test
