// ShopClient when the marketplace stops answering: an import whose
// marketplace dies midway names the orders it could not read, and a stop
// of the running work cuts the request in flight off (the simulator sees
// the connection closed before its reply) and sends nothing after it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ShopSimulatorFixture.h"
#include "data/CancelToken.h"
#include "data/Charset.h"
#include "data/Events.h"
#include "journal/ShipmentJournal.h"
#include "sim/HoldDeadline.h"

namespace tovanu::test {
namespace {

using charset::Gbk;

// A recording view that lets the test act after each progress report.
class ActingView : public RecordingView {
public:
    void ShowImportProgress(const ImportProgress& shown) override {
        RecordingView::ShowImportProgress(shown);
        if (onProgress) onProgress(shown);
    }
    bool ImportStopRequested() override { return stopped || RecordingView::ImportStopRequested(); }

    std::function<void(const ImportProgress&)> onProgress;
    bool stopped = false;
};

class ShopStopTest : public ShopSimulatorTest {
protected:
    // Waits (up to ten seconds) until the simulator's log holds `count`
    // requests to `path`; their records.
    std::vector<sim::RecordedRequest> AwaitRequests(const std::string& path, std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Requests(path).size() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Requests(path);
    }

    // Waits (up to ten seconds) until the simulator has seen the client
    // close the connection of the last request to `path`.
    bool AwaitClosedBeforeReply(const std::string& path) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const auto requests = Requests(path);
            if (!requests.empty() && requests.back().closedBeforeReply) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Waits (up to ten seconds) until the simulator has seen the client
    // close the connection of every request to `path` from index `first`
    // to before `end`.
    bool AwaitAllClosedBeforeReply(const std::string& path, std::size_t first, std::size_t end) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const auto requests = Requests(path);
            bool all = requests.size() >= end;
            for (std::size_t i = first; all && i < end; ++i)
                all = requests[i].closedBeforeReply;
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Lines in the acting view's box.
    std::size_t BoxLinesCount() const {
        std::size_t lines = 0;
        for (std::size_t at = acting.box.find("\r\n"); at != std::string::npos;
             at = acting.box.find("\r\n", at + 2))
            ++lines;
        return lines;
    }

    // The outcome of a stop must come while the simulator still holds the
    // reply: armed at the stop, this lifts the hang two seconds later.
    bool OutcomeCameWhileTheReplyWasHeld() {
        hangDeadline.Disarm();
        return hangDeadline.Armed() && !hangDeadline.Released() &&
               simulator.Market().Faults().hangReplies;
    }

    ActingView acting;
    ShopClient actingClient{cookie, runDirectory, hosts, &acting};
    sim::HoldDeadline hangDeadline{[this] {
        sim::MarketFaults faults = simulator.Market().Faults();
        faults.hangReplies = false;
        simulator.Market().SetFaults(faults);
    }};
};

constexpr const char* kLetGo = "the outcome came only once the simulator let the held reply go";

const std::string kDetailPath = "/trade/detail/trade_order_detail.htm";
const std::string kListPath = "/trade/itemlist/asyncSold.htm";

// The marketplace goes away before the list (-1) or right after it (0), or,
// with `breakOffInstead`, its replies break off halfway: from the list's
// report on (0), or for the detail pages from order `detailsServed` + 1 on,
// whatever order the requests under way at once reach it in. Five orders on
// one page.
struct DyingCase {
    const char* name;
    int detailsServed;
    bool breakOffInstead;  // replies break off halfway instead of the server going away
    std::string message;   // UTF-8
    int boxLines;
};

void PrintTo(const DyingCase& c, std::ostream* out) {
    *out << c.name;
}

class ImportWhileTheMarketDies : public ShopStopTest,
                                 public ::testing::WithParamInterface<DyingCase> {};

TEST_P(ImportWhileTheMarketDies, NeverEndsInPlainSuccess) {
    const DyingCase& c = GetParam();
    AddOrders(5);
    const auto dies = [&] {
        if (c.breakOffInstead) {
            sim::MarketFaults faults;
            faults.dropReplies = true;
            simulator.Market().SetFaults(faults);
        } else {
            simulator.Stop();
        }
    };
    if (c.detailsServed < 0) dies();
    if (c.detailsServed > 0) {
        sim::MarketFaults faults;
        faults.breakOffDetailsFrom = std::to_string(3561201900000000001LL + c.detailsServed);
        simulator.Market().SetFaults(faults);
    }
    bool died = c.detailsServed != 0;
    acting.onProgress = [&](const ImportProgress& shown) {
        // After the list (got == 1), before any detail request.
        if (died || shown.got != 1 || !Requests(kDetailPath).empty()) return;
        died = true;
        dies();
    };
    actingClient.StartImport();
    EXPECT_EQ(acting.messages, std::vector<std::string>{Gbk(c.message)});
    EXPECT_EQ(static_cast<int>(BoxLinesCount()), c.boxLines);
}

const char kAllFiveMissing[] =
    "淘宝无应答，请检查网络。已取第1页（共1页），新增0单；5单未取到详情（淘宝无应答）"
    "，请再次获取（订单3561201900000000001、3561201900000000002、"
    "3561201900000000003、3561201900000000004、3561201900000000005）";

INSTANTIATE_TEST_SUITE_P(
    Faults, ImportWhileTheMarketDies,
    ::testing::Values(
        DyingCase{"GoneBeforeTheList", -1, false, "淘宝无应答，请检查网络。新增0单", 0},
        DyingCase{"GoneAfterTheList", 0, false, kAllFiveMissing, 0},
        DyingCase{"RepliesBreakOffAfterTheList", 0, true, kAllFiveMissing, 0},
        DyingCase{"RepliesBreakOffAfterTwoDetails", 2, true,
                  "淘宝无应答，请检查网络。已取第1页（共1页），新增2单；3单未取到详情（淘宝无应答）"
                  "，请再次获取（订单3561201900000000003、3561201900000000004、"
                  "3561201900000000005）",
                  2},
        DyingCase{"RepliesBreakOffAfterFourDetails", 4, true,
                  "淘宝无应答，请检查网络。已取第1页（共1页），新增4单；1单未取到详情（淘宝无应答）"
                  "，请再次获取（订单3561201900000000005）",
                  4}),
    [](const auto& info) { return std::string(info.param.name); });

// The seller stops once the list's first order was read and the next four
// detail pages are held by the marketplace: all four requests are cut off
// (the simulator sees each connection closed before its reply) within
// 200 ms, the line read stays, and nothing more is asked for.
TEST_F(ShopStopTest, StopCutsEveryHeldDetailRequestOffAndAsksNothingMore) {
    AddOrders(8);
    CancelToken token;
    CancelToken::Scope scope(token);
    sim::MarketFaults faults;
    for (int i = 2; i <= 8; ++i)
        faults.slowDetails[std::to_string(3561201900000000000LL + i)] = std::chrono::seconds(60);
    simulator.Market().SetFaults(faults);
    sim::HoldDeadline slowDeadline([this] { simulator.Market().SetFaults({}); });
    ScopedWaitingHook hook([&] {
        if (Requests(kDetailPath).size() == 5 && !token.Cancelled()) {
            acting.stopped = true;
            token.Cancel();
            slowDeadline.Arm(std::chrono::milliseconds(200));
        }
    });
    actingClient.StartImport();
    slowDeadline.Disarm();
    ASSERT_TRUE(slowDeadline.Armed());
    ASSERT_FALSE(slowDeadline.Released()) << kLetGo;
    EXPECT_EQ(acting.messages,
              std::vector<std::string>{Gbk("已停止获取：已取第1页（共1页），新增1单")});
    EXPECT_EQ(Requests(kListPath).size(), 1u);
    EXPECT_EQ(Requests(kDetailPath).size(), 5u) << "no request after the stop";
    EXPECT_TRUE(AwaitAllClosedBeforeReply(kDetailPath, 1, 5));
    EXPECT_FALSE(Requests(kDetailPath).front().closedBeforeReply);
    EXPECT_EQ(BoxLinesCount(), 1u);
    EXPECT_NE(acting.box.find("3561201900000000001"), std::string::npos);
}

// The marketplace stops answering after the list; the seller stops with
// four detail requests in flight: every one is cut off before its reply,
// the import ends while the replies are still held, and nothing more leaves.
TEST_F(ShopStopTest, StopWithFourRequestsInFlightClosesEveryOne) {
    AddOrders(20);
    CancelToken token;
    CancelToken::Scope scope(token);
    acting.onProgress = [&](const ImportProgress& shown) {
        if (shown.got == 1 && Requests(kDetailPath).empty()) {
            sim::MarketFaults faults;
            faults.hangReplies = true;
            simulator.Market().SetFaults(faults);
        }
    };
    ScopedWaitingHook hook([&] {
        if (Requests(kDetailPath).size() == 4 && !token.Cancelled()) {
            acting.stopped = true;
            token.Cancel();
            hangDeadline.Arm();
        }
    });
    actingClient.StartImport();
    ASSERT_TRUE(OutcomeCameWhileTheReplyWasHeld()) << kLetGo;
    EXPECT_EQ(acting.messages,
              std::vector<std::string>{Gbk("已停止获取：已取第1页（共2页），新增0单")});
    EXPECT_EQ(Requests(kListPath).size(), 1u);
    EXPECT_EQ(Requests(kDetailPath).size(), 4u) << "no request after the stop";
    EXPECT_TRUE(AwaitAllClosedBeforeReply(kDetailPath, 0, 4));
    EXPECT_TRUE(acting.box.empty());
}

// A stop while the consignment post hangs, after the marketplace shipped
// the order: the result is unknown, the journal holds it as unknown, and the
// form is not fetched again. A stop during the form fetch posts nothing.
TEST_F(ShopStopTest, StopDuringThePostLeavesItUnknownAndJournaled) {
    AddOrders(2, 92);
    auto opening = ShipmentJournal::Open(runDirectory / "journal.db");
    ASSERT_TRUE(opening.journal);
    ShipmentJournal& journal = *opening.journal;
    CancelToken token;
    CancelToken::Scope scope(token);
    // The post leaves with the replies held: the site ships, then never answers.
    ShopClient client(cookie, runDirectory, hosts, &view,
                      [&](const std::string& url, const WinHttpApiRequestOptions& options) {
                          if (options.method == 1) {
                              sim::MarketFaults faults;
                              faults.hangReplies = true;
                              simulator.Market().SetFaults(faults);
                          }
                          return WinHttpApiRequest(url, options);
                      });
    client.SetJournal(&journal);
    ScopedWaitingHook hook([&] {
        for (const sim::Consignment& posted : simulator.Market().Consignments()) {
            if (posted.tradeId == "92") {
                token.Cancel();
                hangDeadline.Arm();
            }
        }
    });
    const ConsignOutcome outcome = client.ConsignOrder({"ZTO", "7300011", "92"});
    ASSERT_TRUE(OutcomeCameWhileTheReplyWasHeld()) << kLetGo;
    EXPECT_EQ(outcome.state, ConsignState::kUnknown);
    EXPECT_EQ(outcome.text, Gbk("结果未知，请到淘宝后台核对"));
    ASSERT_EQ(simulator.Market().Consignments().size(), 1u);
    EXPECT_TRUE(simulator.Market().Consignments()[0].accepted) << "the marketplace shipped it";
    EXPECT_TRUE(AwaitClosedBeforeReply("/user/consign.htm"));
    EXPECT_EQ(Requests("/user/consign.htm").size(), 2u) << "form and post; no check after";
    const auto entry = journal.LastConsignment("92");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->posted);
    EXPECT_EQ(entry->outcome, JournalOutcome::kUnknown);
    EXPECT_EQ(entry->detail, Gbk("结果未知，请到淘宝后台核对"));
}

// The marketplace ships the second post's order and holds that reply only:
// the first post is answered, the second is cut off by the stop after the
// shipment, and the site records that its client left before the reply.
TEST_F(ShopStopTest, StopDuringAHeldPostAfterTheShipment) {
    AddOrders(2, 94);
    sim::MarketFaults faults;
    faults.holdReply = {"POST", "/user/consign.htm", 2};
    simulator.Market().SetFaults(faults);
    EXPECT_EQ(client.ConsignOrder({"ZTO", "7300014", "94"}).state, ConsignState::kShipped);
    CancelToken token;
    CancelToken::Scope scope(token);
    ScopedWaitingHook hook([&] {
        for (const sim::Consignment& posted : simulator.Market().Consignments()) {
            if (posted.tradeId == "95" && posted.accepted) token.Cancel();
        }
    });
    const ConsignOutcome outcome = client.ConsignOrder({"ZTO", "7300015", "95"});
    EXPECT_EQ(outcome.state, ConsignState::kUnknown);
    EXPECT_EQ(outcome.text, Gbk("结果未知，请到淘宝后台核对"));
    ASSERT_EQ(simulator.Market().Consignments().size(), 2u);
    EXPECT_TRUE(simulator.Market().Consignments()[1].accepted) << "the marketplace shipped it";
    EXPECT_EQ(simulator.MarketOrders().Find("95")->state, sim::MarketOrderState::kShipped);
    EXPECT_TRUE(AwaitClosedBeforeReply("/user/consign.htm"));
}

TEST_F(ShopStopTest, StopDuringTheFormFetchPostsNothingAndRecordsNothing) {
    AddOrders(1, 93);
    auto opening = ShipmentJournal::Open(runDirectory / "journal.db");
    ASSERT_TRUE(opening.journal);
    CancelToken token;
    CancelToken::Scope scope(token);
    sim::MarketFaults faults;
    faults.hangReplies = true;
    simulator.Market().SetFaults(faults);
    ShopClient client(cookie, runDirectory, hosts, &view);
    client.SetJournal(opening.journal.get());
    ScopedWaitingHook hook([&] {
        if (Requests("/user/consign.htm").size() == 1) {
            token.Cancel();
            hangDeadline.Arm();
        }
    });
    const ConsignOutcome outcome = client.ConsignOrder({"ZTO", "7300013", "93"});
    ASSERT_TRUE(OutcomeCameWhileTheReplyWasHeld()) << kLetGo;
    EXPECT_EQ(outcome.state, ConsignState::kStopped);
    EXPECT_TRUE(simulator.Market().Consignments().empty());
    EXPECT_TRUE(AwaitClosedBeforeReply("/user/consign.htm"));
    EXPECT_EQ(Requests("/user/consign.htm").size(), 1u);
    EXPECT_FALSE(opening.journal->LastConsignment("93"));
}

}  // namespace
}  // namespace tovanu::test
