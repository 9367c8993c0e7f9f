// The consignment run and the 自动发货 schedule with a fake clock, a fake
// member site and a fake consign function; the journal is a real one. A
// lapsed login is also played through the real ShopClient against the
// marketplace simulator.
#include "shipping/ConsignmentSchedule.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <tuple>

#include "ShopSimulatorFixture.h"
#include "data/Charset.h"
#include "journal/ShipmentJournal.h"
#include "shipping/ConsignmentRun.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// 2026-12-15 17:30:00 in China (UTC+8).
constexpr std::int64_t kStart = 1797327000;

// One member-site order row: tracking number "" while it has none; the
// order time left out when "".
std::string OrderJson(const std::string& tradeId, const std::string& mailNo,
                      const std::string& placedAt = "") {
    return R"({"order_no":"G)" + tradeId + R"(","lipin":"A","kuadi":"YTO","note_no":")" + mailNo +
           R"(","rec_zipcode":")" + tradeId + R"(","order_status":")" +
           (mailNo.empty() ? "1" : "2") + R"(")" +
           (placedAt.empty() ? "" : R"(,"order_time":")" + placedAt + R"(")") + "}";
}

// Seconds of a local "2026-12-15 17:30:00", or of the query's encoded
// "2026-12-15%2017%3A30%3A00" after `field`.
std::int64_t LocalSeconds(std::string text, const std::string& field = "") {
    if (!field.empty()) {
        const std::size_t at = text.find(field);
        text = text.substr(at + field.size(), text.find('&', at) - at - field.size());
        for (const auto& [code, character] : {std::pair<std::string, std::string>{"%20", " "},
                                              std::pair<std::string, std::string>{"%3A", ":"}}) {
            for (std::size_t hit; (hit = text.find(code)) != std::string::npos;)
                text.replace(hit, code.size(), character);
        }
    }
    std::tm local{};
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                &local.tm_hour, &local.tm_min, &local.tm_sec);
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

class Recorder : public ConsignmentScheduleView {
public:
    void ShowProgress(const std::string& text) override { progress.push_back(text); }
    bool ShowOutcome(int row, const ConsignOutcome& outcome) override {
        outcomes.emplace_back(row, outcome.text);
        return true;
    }
    bool Pause(int) override {
        if (onPause) onPause();
        return !stopped;
    }
    void ShowRoundRows(std::vector<BatchOrderRow> shown) override { rows = std::move(shown); }
    void AskForAttention() override { ++attention; }
    bool Gone() const override { return gone; }

    std::vector<std::string> progress;
    std::vector<std::pair<int, std::string>> outcomes;
    std::vector<BatchOrderRow> rows;
    std::function<void()> onPause;
    bool stopped = false;
    bool gone = false;
    int attention = 0;
};

// The rounds the journal file holds, read with SQLite itself: started,
// ended, shipped, failed, note.
using RoundRow = std::tuple<std::int64_t, std::int64_t, int, int, std::string>;
std::vector<RoundRow> JournalRounds(const fs::path& file) {
    std::vector<RoundRow> rounds;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT started_at, ended_at, shipped, failed, note FROM sync_round "
                               "ORDER BY id",
                               -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto* note = sqlite3_column_text(statement, 4);
                rounds.emplace_back(
                    sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1),
                    sqlite3_column_int(statement, 2), sqlite3_column_int(statement, 3),
                    note ? reinterpret_cast<const char*>(note) : "");
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rounds;
}

class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
        directory = fs::path(::testing::TempDir()) /
                    ("tovanu-schedule-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        journal = ShipmentJournal::Open(directory / "journal.db").journal;
        ASSERT_TRUE(journal);
    }
    void TearDown() override { fs::remove_all(directory); }

    ConsignmentSchedule Make() {
        ConsignmentSchedule schedule(ConsignmentSchedule::Parts{
            [this] { return now; },
            [this](const std::string& query) {
                queries.push_back(query);
                JsonDocument reply;
                if (!memberDown) {
                    std::string list;
                    for (const auto& [tradeId, mailNo] : memberOrders) {
                        // With order times, the site lists those the query's times cover.
                        const auto placed = placedAt.find(tradeId);
                        if (placed != placedAt.end() &&
                            (LocalSeconds(placed->second) < LocalSeconds(query, "time_str=") ||
                             LocalSeconds(placed->second) >
                                 LocalSeconds(query, "time_end=") + 59)) {
                            continue;
                        }
                        list += (list.empty() ? "" : ",") +
                                OrderJson(tradeId, mailNo,
                                          placed == placedAt.end() ? "" : placed->second);
                    }
                    reply.Parse(R"({"status":1,"list":[)" + list + "]}");
                }
                return reply;
            },
            [this](const ConsignRequest& request) {
                sent.push_back(request.tradeId);
                if (onConsign) onConsign();
                const auto scripted = outcomes.find(request.tradeId);
                const ConsignState state =
                    scripted == outcomes.end() ? ConsignState::kShipped : scripted->second;
                return ConsignOutcome{state, "r-" + request.tradeId};
            },
            journal.get(),
            [this](const std::string& day) {
                reports.push_back(day);
                return Gbk("日报已保存：报表/") + day + ".xlsx";
            }});
        schedule.SetPauseMs(0);
        return schedule;
    }

    fs::path directory;
    std::unique_ptr<ShipmentJournal> journal;
    std::int64_t now = kStart;
    bool memberDown = false;
    std::map<std::string, std::string> memberOrders;  // trade id -> tracking number
    std::map<std::string, std::string> placedAt;      // trade id -> the site's order time
    std::map<std::string, ConsignState> outcomes;     // else shipped
    std::vector<std::string> queries, sent, reports;
    std::function<void()> onConsign;
    Recorder view;
};

// Rounds come every interval and only then; each sends the rows with a
// tracking number and no final recorded result, and says what it did.
TEST_F(ScheduleTest, RoundsComeEveryIntervalAndSendWhatIsStillOpen) {
    memberOrders = {{"1001", "T1"}, {"1002", ""}, {"1003", "T3"}, {"1004", "T4"}, {"1005", "T5"}};
    // 1003 shipped before, 1004 refused before (sent again), 1005 failed now.
    ASSERT_TRUE(journal->RecordUnsent("1003", "YTO", "T3", JournalOutcome::kShippedChecked, "", 1));
    const auto refused = journal->BeginPost("1004", "YTO", "T4", 2);
    ASSERT_TRUE(journal->EndPost(*refused, JournalOutcome::kRefused, "", 3));
    outcomes["1005"] = ConsignState::kFailed;
    ConsignmentSchedule schedule = Make();
    schedule.SetInterval(10);
    EXPECT_FALSE(schedule.NextRoundAt());
    schedule.SetOn(true);
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：已开启；下次 17:40"));
    now = kStart + 60;
    schedule.SetInterval(10);
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：每10分钟；下次 17:41"));
    now = kStart;
    schedule.SetInterval(10);
    now = kStart + 599;
    EXPECT_FALSE(schedule.RunIfDue(view));
    EXPECT_TRUE(sent.empty());
    now = kStart + 600;
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(sent, (std::vector<std::string>{"1001", "1004", "1005"}));
    // No unshipped order in the journal: the last day, local times, no
    // leading zeros.
    EXPECT_EQ(queries, std::vector<std::string>{
                           "searchKey=&time_str=2026-12-14%2017%3A40%3A00&time_end=2026-12-15%"
                           "2017%3A40%3A00&type=tb"});
    EXPECT_EQ(view.outcomes, (std::vector<std::pair<int, std::string>>{
                                 {0, "r-1001"}, {3, "r-1004"}, {4, "r-1005"}}));
    ASSERT_EQ(view.rows.size(), 5u);
    EXPECT_EQ(view.rows[1].cells[9], Gbk("等待快递单号"));
    EXPECT_EQ(view.rows[3].cells[9], Gbk("待同步"));
    EXPECT_EQ(view.progress.front(), Gbk("正在发货：第1/3行　已发货0　失败0　跳过2"));
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：17:40 已发货2，失败1；下次 17:50"));
    EXPECT_EQ(schedule.NextRoundAt(), std::optional<std::int64_t>(kStart + 1200));
    now = kStart + 1199;
    EXPECT_FALSE(schedule.RunIfDue(view));
    // A long round: the next one is planned at the next whole interval.
    now = kStart + 1200;
    onConsign = [&] { now += 700; };
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(schedule.NextRoundAt(), std::optional<std::int64_t>(kStart + 3600));
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：17:50 已发货2，失败1；下次 18:30"));
}

// The look-back starts at the oldest unshipped gift order the journal holds,
// never more than 7 days back.
TEST_F(ScheduleTest, QueryStartsAtTheOldestUnshippedOrderWithinAWeek) {
    GiftOrderEntry entry;
    entry.tradeId = "1001";
    const auto old = journal->BeginPlacement({entry}, kStart - 8 * 24 * 3600);
    entry.tradeId = "1002";
    const auto recent = journal->BeginPlacement({entry}, kStart - 3 * 24 * 3600);
    ASSERT_TRUE(old && recent);
    ASSERT_TRUE(journal->ConfirmPlacement(*old) && journal->ConfirmPlacement(*recent));
    ConsignmentSchedule schedule = Make();
    schedule.SetInterval(2);
    schedule.SetOn(true);
    now = kStart + 120;
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(queries, std::vector<std::string>{
                           "searchKey=&time_str=2026-12-12%2017%3A30%3A00&time_end=2026-12-15%"
                           "2017%3A32%3A00&type=tb"});
}

// After a whole answer, the next round asks from a minute before that
// answer's oldest order still to ship (or its newest, when every one was
// shipped), by the site's times; an order still waiting from yesterday
// evening keeps the list back there and is shipped once its tracking number
// comes. The site here lists only what the query's times cover.
TEST_F(ScheduleTest, NextListStartsAMinuteBeforeTheOldestOrderStillToShip) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> before;  // trade id -> order time, at round 1
        std::map<std::string, std::string> open;    // of them, waiting for a tracking number
        std::pair<std::string, std::string> after;  // placed or given tracking after round 1
        const char* secondQuery;
    };
    const Case cases[] = {
        {"yesterday evening's order waits for its tracking number",
         {{"1001", "2026-12-14 20:00:00"},
          {"1002", "2026-12-15 17:00:00"},
          {"1003", "2026-12-15 17:10:00"}},
         {{"1001", ""}},
         {"1001", "2026-12-14 20:00:00"},
         "searchKey=&time_str=2026-12-14%2019%3A59%3A00&time_end=2026-12-15%2017%3A34%3A00&type="
         "tb"},
        {"every order shipped, a new one placed after the answer",
         {{"1002", "2026-12-15 17:00:00"}, {"1003", "2026-12-15 17:10:00"}},
         {},
         {"1004", "2026-12-15 17:33:00"},
         "searchKey=&time_str=2026-12-15%2017%3A9%3A00&time_end=2026-12-15%2017%3A34%3A00&type=tb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.reset();
        TearDown();
        SetUp();
        now = kStart;
        queries.clear();
        sent.clear();
        memberOrders.clear();
        placedAt = c.before;
        for (const auto& [tradeId, placed] : c.before) {
            if (c.open.count(tradeId) != 0) {
                memberOrders[tradeId] = "";
                continue;
            }
            memberOrders[tradeId] = "T" + tradeId;
            ASSERT_TRUE(journal->RecordUnsent(tradeId, "YTO", "T" + tradeId,
                                              JournalOutcome::kShippedChecked, "", 1));
        }
        ConsignmentSchedule schedule = Make();
        schedule.SetInterval(2);
        schedule.SetOn(true);
        now = kStart + 120;
        ASSERT_TRUE(schedule.RunIfDue(view));
        EXPECT_TRUE(sent.empty());
        // No unshipped order in the journal: the first list is the last day's.
        EXPECT_EQ(queries, std::vector<std::string>{
                               "searchKey=&time_str=2026-12-14%2017%3A32%3A00&time_end=2026-12-"
                               "15%2017%3A32%3A00&type=tb"});
        memberOrders[c.after.first] = "T" + c.after.first;
        placedAt[c.after.first] = c.after.second;
        now = kStart + 240;
        ASSERT_TRUE(schedule.RunIfDue(view));
        ASSERT_EQ(queries.size(), 2u);
        EXPECT_EQ(queries[1], c.secondQuery);
        EXPECT_EQ(sent, std::vector<std::string>{c.after.first});
    }
}

// A lapsed login pauses the rounds and asks for attention; only a new login
// brings the next round, at once.
TEST_F(ScheduleTest, LapsedLoginPausesUntilANewLogin) {
    memberOrders = {{"1001", "T1"}, {"1002", "T2"}, {"1003", "T3"}};
    outcomes["1002"] = ConsignState::kLoginExpired;
    ConsignmentSchedule schedule = Make();
    schedule.SetOn(true);
    now = kStart + 600;
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(sent, (std::vector<std::string>{"1001", "1002"}));
    EXPECT_TRUE(schedule.Paused());
    EXPECT_EQ(view.attention, 1);
    EXPECT_EQ(schedule.StatusText(), Gbk("店铺登陆已过期（17:40），请重新登陆店铺后继续"));
    EXPECT_FALSE(schedule.NextRoundAt());
    now += 3600;
    schedule.SetInterval(2);  // the seller changes the interval meanwhile
    EXPECT_TRUE(schedule.Paused());
    EXPECT_FALSE(schedule.RunIfDue(view));
    EXPECT_EQ(sent.size(), 2u);

    outcomes.clear();
    schedule.LoginRenewed();
    EXPECT_FALSE(schedule.Paused());
    ASSERT_TRUE(schedule.RunIfDue(view));
    // 1001 is shipped by the fake, but nothing told the journal: the round
    // hands it to the consign function again. That the real ShopClient then
    // checks it instead of posting it twice:
    // ScheduleMarketTest.RoundAfterANewLoginPostsNoOrderTwice.
    EXPECT_EQ(sent, (std::vector<std::string>{"1001", "1002", "1001", "1002", "1003"}));
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：18:40 已发货3，失败0；下次 18:42"));
}

// The lapsed login played through the real ShopClient, its journal and the
// marketplace simulator: the session lapses once the first post arrived, so
// that post is shipped but unread and the next row finds the login gone. The
// round after a new login checks the first order instead of posting it again.
class ScheduleMarketTest : public test::ShopSimulatorTest {};

TEST_F(ScheduleMarketTest, RoundAfterANewLoginPostsNoOrderTwice) {
    AddOrders(3, 1001);
    auto journal = ShipmentJournal::Open(runDirectory / "journal.db").journal;
    ASSERT_TRUE(journal);
    client.SetJournal(journal.get());
    sim::MarketFaults faults;
    faults.lapseAfterConsignments = 1;
    simulator.Market().SetFaults(faults);
    setenv("TZ", "CST-8", 1);
    tzset();
    std::int64_t now = kStart;
    std::vector<std::string> sent;
    Recorder rounds;
    ConsignmentSchedule schedule(ConsignmentSchedule::Parts{
        [&] { return now; },
        [](const std::string&) {
            JsonDocument reply;
            reply.Parse(R"({"status":1,"list":[)" + OrderJson("1001", "T1") + "," +
                        OrderJson("1002", "T2") + "," + OrderJson("1003", "T3") + "]}");
            return reply;
        },
        [&](const ConsignRequest& request) {
            sent.push_back(request.tradeId);
            return client.ConsignOrder(request);
        },
        journal.get(), [](const std::string&) { return std::string(); }});
    schedule.SetPauseMs(0);
    schedule.SetOn(true);
    now = kStart + 600;
    ASSERT_TRUE(schedule.RunIfDue(rounds));
    EXPECT_EQ(sent, (std::vector<std::string>{"1001", "1002"}));
    EXPECT_TRUE(schedule.Paused());
    EXPECT_EQ(simulator.MarketOrders().Find("1001")->state, sim::MarketOrderState::kShipped);
    EXPECT_EQ(simulator.MarketOrders().Find("1002")->state,
              sim::MarketOrderState::kAwaitingShipment);

    simulator.Market().SetFaults({});
    LogIn();
    now += 3600;
    schedule.LoginRenewed();
    ASSERT_TRUE(schedule.RunIfDue(rounds));
    EXPECT_FALSE(schedule.Paused());
    std::map<std::string, int> posts;
    for (const sim::Consignment& posted : simulator.Market().Consignments())
        ++posts[posted.tradeId];
    EXPECT_EQ(posts, (std::map<std::string, int>{{"1001", 1}, {"1002", 1}, {"1003", 1}}));
    for (const char* trade : {"1001", "1002", "1003"}) {
        const auto order = simulator.MarketOrders().Find(trade);
        ASSERT_TRUE(order) << trade;
        EXPECT_EQ(order->state, sim::MarketOrderState::kShipped) << trade;
        EXPECT_EQ(order->mailNo, std::string("T") + trade[3]) << trade;
    }
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：18:40 已发货3，失败0；下次 18:50"));
    EXPECT_EQ(JournalRounds(runDirectory / "journal.db"),
              (std::vector<RoundRow>{{kStart + 600, kStart + 600, 0, 0, Gbk("店铺登陆已过期")},
                                     {kStart + 4200, kStart + 4200, 3, 0, ""}}));
}

// No usable reply from the member site: the round is skipped with a note and
// the next one comes as planned; each round is in the journal.
TEST_F(ScheduleTest, MemberSiteSilentSkipsTheRound) {
    memberOrders = {{"1001", "T1"}};
    memberDown = true;
    ConsignmentSchedule schedule = Make();
    schedule.SetOn(true);
    now = kStart + 600;
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：17:40 会员站没有回应，本轮跳过；下次 17:50"));
    memberDown = false;
    now = kStart + 1200;
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(sent, std::vector<std::string>{"1001"});
    EXPECT_EQ(
        JournalRounds(directory / "journal.db"),
        (std::vector<RoundRow>{{kStart + 600, kStart + 600, 0, 0, Gbk("会员站没有回应，本轮跳过")},
                               {kStart + 1200, kStart + 1200, 1, 0, ""}}));
}

// A round never starts while a manual run goes; it runs when that ends.
// Off stops a round in progress before its next row.
TEST_F(ScheduleTest, ManualRunHoldsTheRoundAndOffStopsIt) {
    memberOrders = {{"1001", "T1"}, {"1002", "T2"}, {"1003", "T3"}};
    ConsignmentSchedule schedule = Make();
    schedule.SetOn(true);
    schedule.SetManualRunning(true);
    now = kStart + 700;
    EXPECT_FALSE(schedule.RunIfDue(view));
    EXPECT_TRUE(queries.empty());
    schedule.SetManualRunning(false);
    view.onPause = [&] {
        EXPECT_TRUE(schedule.RoundRunning());
        schedule.StopRound();
    };
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(sent, std::vector<std::string>{"1001"});
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：17:41 本轮已停止：已发货1，失败0；下次 17:51"));
    EXPECT_FALSE(schedule.RoundRunning());
    schedule.SetOn(false);
    EXPECT_FALSE(schedule.NextRoundAt());
    now += 3600;
    EXPECT_FALSE(schedule.RunIfDue(view));
}

// The first round of a new day writes the day before's report and names it.
TEST_F(ScheduleTest, FirstRoundAfterMidnightWritesYesterdaysReport) {
    ConsignmentSchedule schedule = Make();
    schedule.SetInterval(30);
    now = kStart + 6 * 3600;  // 23:30
    schedule.SetOn(true);
    now += 1800;  // 00:00 of the 16th
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(reports, std::vector<std::string>{"2026-12-15"});
    now += 1800;
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(reports.size(), 1u) << "once a day";
    // Off over a night and on again: the first round after midnight.
    schedule.SetOn(false);
    now += 24 * 3600;
    schedule.SetOn(true);
    now += 1800;
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_EQ(reports, (std::vector<std::string>{"2026-12-15", "2026-12-16"}));
    EXPECT_EQ(schedule.StatusText(), Gbk("自动发货：01:00 已发货0，失败0；下次 "
                                         "01:30。日报已保存：报表/2026-12-16.xlsx"));
}

// The run alone: a stop in the pause ends it with the rows left counted; a
// row stopped before its post (the consign function says so) stays waiting;
// a view that went away ends the run at once, shown nothing more.
class Vanishing : public Recorder {
public:
    bool ShowOutcome(int, const ConsignOutcome&) override { return false; }
};

TEST(ConsignmentRun, StopsAndAVanishedViewEndTheRun) {
    const std::vector<ConsignmentItem> items{{0, {"YTO", "T1", "1"}}, {1, {"YTO", "T2", "2"}}};
    struct Case {
        const char* name;
        ConsignState first;
        bool stopInPause;
        bool vanishing;
        bool goneInPause;  // the view's owner went, stopping the run on its way
        int sent;
        std::vector<std::pair<int, std::string>> shown;
        const char* message;
    } cases[] = {
        {"AllShipped",
         ConsignState::kShipped,
         false,
         false,
         false,
         2,
         {{0, "x"}, {1, "x"}},
         "同步完成：已发货2，失败0，跳过1"},
        {"StoppedInThePause",
         ConsignState::kShipped,
         true,
         false,
         false,
         1,
         {{0, "x"}},
         "已停止发货：已发货1，失败0，跳过1，未处理1"},
        {"StoppedBeforeThePost",
         ConsignState::kStopped,
         true,
         false,
         false,
         1,
         {},
         "已停止发货：已发货0，失败0，跳过1，未处理2"},
        {"ViewGone", ConsignState::kShipped, false, true, false, 1, {}, ""},
        {"GoneInThePause", ConsignState::kShipped, false, false, true, 1, {{0, "x"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        Vanishing vanishing;
        Recorder& view = c.vanishing ? vanishing : recorder;
        int sent = 0;
        ConsignmentRun* running = nullptr;
        ConsignmentRun run(
            [&](const ConsignRequest&) {
                const ConsignState state = sent++ == 0 ? c.first : ConsignState::kShipped;
                if (state == ConsignState::kStopped && c.stopInPause) running->Stop();
                return ConsignOutcome{state, "x"};
            },
            view, 0);
        running = &run;
        view.onPause = [&] {
            if (c.stopInPause) running->Stop();
            if (c.goneInPause) {
                view.gone = view.stopped = true;
                running->Stop();
            }
        };
        const ConsignmentRun::Result result = run.Run(items, 1, 0);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(view.outcomes, c.shown);
        EXPECT_EQ(result.viewGone, c.vanishing || c.goneInPause);
        EXPECT_EQ(result.message, Gbk(c.message));
    }
}

}  // namespace
}  // namespace tovanu
