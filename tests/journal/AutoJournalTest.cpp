// 全自动 in the shipment journal on real files: a round with its decisions,
// the orders still held for the seller, dismissals, events and the day's
// summary, through two connections to one file as two program copies have
// them. What was written is read back through SQLite's own API too.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "JournalGift.h"
#include "data/Charset.h"
#include "journal/JournalRecords.h"
#include "journal/ShipmentJournal.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;
using testing::JournalGift;

// 2026-12-15 00:00:00 in China (UTC+8).
constexpr std::int64_t kDayStart = 1797264000;
// China keeps no daylight saving time, so adding this to a local midnight gives the next one:
// kDayStart + kDay is 2026-12-16 00:00.
constexpr std::int64_t kDay = 86400;

// Gives a test its own journal file and the helpers to fill it. Times are handed in as offsets
// from kDayStart, so results do not hang on the clock. `journal` is the connection under test,
// while Query reads the same file through a connection of its own and so sees what has been
// committed, not what `journal` may hold in memory.
class AutoJournal : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep tests that run at the same time out of each
        // other's directories.
        directory = fs::path(::testing::TempDir()) /
                    ("tovanu-autojournal-" + std::to_string(::getpid()) + "-" + test->name());
        // A run that was killed may have left rows under the same name, and those would upset
        // expectations such as the first round having id 1.
        fs::remove_all(directory);
        file = directory / "config" / "journal.db";
        // The config directory does not exist at this point; Open has to make it for the check
        // below to pass.
        journal = ShipmentJournal::Open(file).journal;
        // A fatal failure in SetUp keeps the test body from running, so the tests use `journal`
        // without checking it again.
        ASSERT_TRUE(journal);
    }
    void TearDown() override {
        // The connection is closed before its files are deleted.
        journal.reset();
        fs::remove_all(directory);
    }

    // The rows of `sql`, each row's columns joined by '|', rows by ';'.
    std::string Query(const char* sql) const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string rows;
        // When preparing fails, `statement` stays null: the loop below is skipped and "(error)"
        // comes back, which no expected value equals.
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) rows = "(error)";
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            if (!rows.empty()) rows += ";";
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // SQLite turns numbers into decimal text here. The pointer holds only until the
                // next step, so the text is copied at once. SQL NULL prints as NULL, an empty text
                // as nothing between its bars.
                const auto* text = sqlite3_column_text(statement, column);
                if (column > 0) rows += "|";
                rows += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
        }
        // Finalized before the close, since sqlite3_close refuses a connection that still has
        // statements. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // `reason` is given in UTF-8 and stored as GBK. The trade id is plain digits, which have the
    // same bytes in both, so it can be appended to the GBK line unconverted.
    static AutoDecisionEntry Decision(const std::string& tradeId, AutoVerdict verdict,
                                      const char* reason = "") {
        AutoDecisionEntry decision;
        decision.tradeId = tradeId;
        decision.line = Gbk("李1,13910000001,浙江省 杭州市 西湖区 文三路1号,") + tradeId;
        decision.verdict = verdict;
        decision.reason = Gbk(reason);
        return decision;
    }

    // A round at `at` with `decisions`, having seen the journal's gift
    // orders as they are now.
    std::int64_t Round(ShipmentJournal& on, std::int64_t at,
                       const std::vector<AutoDecisionEntry>& decisions) {
        AutoRoundEntry round;
        round.startedAt = at;
        round.endedAt = at + 5;
        round.newOrders = static_cast<int>(decisions.size());
        // Read before the round is written, so gifts placed up to now count as seen and do not
        // settle an order this round holds. Order of calls therefore matters in the tests: in the
        // held-orders test e is placed before its round and stays held, while b is placed after it
        // and leaves the list.
        round.giftSeenUpTo = on.LastGiftOrderId();
        const auto id = on.RecordAutoRound(round, decisions);
        // EXPECT and not ASSERT, because ASSERT works only in functions that return void. After a
        // failure the helper goes on and returns 0.
        EXPECT_TRUE(id) << on.LastError();
        return id.value_or(0);
    }

    // A gift at 2.00 whose placement was confirmed. Tests that need an unknown result call
    // BeginPlacement alone; a refused one is begun and then cancelled. The ASSERTs leave just this
    // helper, and the calling test runs on with the failure noted.
    void Place(ShipmentJournal& on, const std::string& tradeId, std::int64_t at) {
        const auto attempt = on.BeginPlacement({JournalGift(tradeId, "李1")}, at);
        ASSERT_TRUE(attempt);
        ASSERT_TRUE(on.ConfirmPlacement(*attempt));
    }

    // The open held orders as "tradeId reason", in the order the journal gives them. A failed read
    // becomes one "(unreadable)" entry, so a comparison with an empty list fails and shows the
    // error.
    static std::vector<std::string> Held(const ShipmentJournal& on) {
        std::vector<std::string> held;
        const auto entries = on.OpenHeldOrders();
        if (!entries) return {"(unreadable) " + on.LastError()};
        for (const HeldOrderEntry& entry : *entries)
            held.push_back(entry.tradeId + " " + entry.reason);
        return held;
    }

    fs::path directory, file;
    std::unique_ptr<ShipmentJournal> journal;
};

TEST_F(AutoJournal, ARoundIsRecordedWithEveryDecisionUnderTheShop) {
    // Set before recording, since the name is stored with the round and with its decisions: the
    // same four bytes D0A1B5EA stand in all four rows read back below.
    journal->SetShopName(Gbk("小店"));
    AutoRoundEntry round;
    round.startedAt = kDayStart + 3600;
    round.endedAt = kDayStart + 3612;
    round.newOrders = 3;
    round.ordered = 1;
    // In fen, like the column amount_fen: 150 is the ￥1.50 of the note.
    round.amount = 150;
    round.unknown = 0;
    round.held = 1;
    round.note = Gbk("全自动：01:00 新单3，下单1（￥1.50），待处理1");
    const auto id = journal->RecordAutoRound(
        round, {Decision("3561201900000000001", AutoVerdict::kOrdered),
                Decision("3561201900000000002", AutoVerdict::kHeld, "今日预算已用完"),
                Decision("3561201900000000003", AutoVerdict::kSkipped)});
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 1);
    journal.reset();

    // The texts' GBK bytes, as Python's gbk codec writes them.
    EXPECT_EQ(Query("SELECT id, started_at, ended_at, hex(shop), new_orders, ordered, amount_fen, "
                    "unknown, held, hex(note) FROM auto_round"),
              "1|1797267600|1797267612|D0A1B5EA|3|1|150|0|1|"
              "C8ABD7D4B6AFA3BA30313A303020D0C2B5A533A3ACCFC2B5A531A3A8A3A4312E3530A3A9A3ACB4FDB4"
              "A6C0ED31");
    // Verdicts are stored as numbers, here 0 for kOrdered, 1 for kHeld and 2 for kSkipped. Files
    // already written depend on them, so reordering the enum would change what old rows mean. The
    // rows keep the order of the vector.
    EXPECT_EQ(Query("SELECT round_id, trade_id, verdict, hex(reason), hex(shop) FROM "
                    "auto_decision ORDER BY id"),
              "1|3561201900000000001|0||D0A1B5EA;"
              "1|3561201900000000002|1|BDF1C8D5D4A4CBE3D2D1D3C3CDEA|D0A1B5EA;"
              "1|3561201900000000003|2||D0A1B5EA");
    // Row 2 is the held order. Its line ends in the trade id's digits as plain ASCII, 33 35 36 31
    // for the leading 3561.
    EXPECT_EQ(Query("SELECT hex(line) FROM auto_decision WHERE id = 2"),
              "C0EE312C31333931303030303030312CD5E3BDADCAA120BABCD6DDCAD020CEF7BAFEC7F820CEC4C8FD"
              "C2B731BAC52C33353631323031393030303030303030303032");
}

TEST_F(AutoJournal, HeldOrdersAreOpenUntilDismissedOrOrdered) {
    const std::string a = "3561201900000000001", b = "3561201900000000002",
                      c = "3561201900000000003", d = "3561201900000000004",
                      e = "3561201900000000005";
    // Before the rounds, e got a gift: it is held for that, and stays held.
    Place(*journal, e, kDayStart + 100);
    Round(*journal, kDayStart + 600,
          {Decision(a, AutoVerdict::kHeld, "地址检测未通过"),
           Decision(b, AutoVerdict::kHeld, "今日预算已用完"),
           Decision(c, AutoVerdict::kHeld, "会员余额不足"),
           Decision(d, AutoVerdict::kHeld, "单价1.50元超过上限1.00元"),
           Decision(e, AutoVerdict::kHeld, "7天内已下过礼品")});
    // Within one round the decision recorded last comes first, so the list runs from e back to a.
    EXPECT_EQ(Held(*journal), (std::vector<std::string>{
                                  e + Gbk(" 7天内已下过礼品"), d + Gbk(" 单价1.50元超过上限1.00元"),
                                  c + Gbk(" 会员余额不足"), b + Gbk(" 今日预算已用完"),
                                  a + Gbk(" 地址检测未通过")}));

    // a dismissed; b ordered by hand; c ordered by the next round, which
    // holds d again with another reason.
    ASSERT_TRUE(journal->DismissOrder(a, kDayStart + 700));
    Place(*journal, b, kDayStart + 800);
    // Placed before the round that reports it as ordered, the order of steps a real round would
    // have.
    Place(*journal, c, kDayStart + 1200);
    Round(*journal, kDayStart + 1200,
          {Decision(c, AutoVerdict::kOrdered), Decision(d, AutoVerdict::kHeld, "今日预算已用完")});
    // Five were held; a, b and c are settled, which leaves two. d shows the reason of its latest
    // decision and moves ahead of e, which was last held in the earlier round.
    EXPECT_EQ(Held(*journal),
              (std::vector<std::string>{d + Gbk(" 今日预算已用完"), e + Gbk(" 7天内已下过礼品")}));
    const auto held = journal->OpenHeldOrders();
    ASSERT_TRUE(held);
    // The time is the start of the round that last held the order, not its end, which Round sets
    // five seconds later.
    EXPECT_EQ((*held)[0].at, kDayStart + 1200);
    EXPECT_EQ((*held)[0].line, Gbk("李1,13910000001,浙江省 杭州市 西湖区 文三路1号,") + d);
    EXPECT_EQ((*held)[1].at, kDayStart + 600);
    EXPECT_EQ(journal->DismissedOrders(), (std::set<std::string>{a}));

    // A dismissed order skipped by a later round stays dismissed, not held.
    Round(*journal, kDayStart + 1800, {Decision(a, AutoVerdict::kSkipped)});
    EXPECT_EQ(Held(*journal).size(), 2u);
    // 1797264000 + 700: the later round neither added a second row nor moved the time of the
    // dismissal.
    EXPECT_EQ(Query("SELECT trade_id, at FROM dismissed_order"), a + "|1797264700");
}

// Two copies of the program on one file: each sees what the other recorded,
// dismissed and ordered.
TEST_F(AutoJournal, TwoConnectionsShareTheHeldOrders) {
    auto other = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(other);
    const std::string a = "3561201900000000001", b = "3561201900000000002";
    Round(*journal, kDayStart + 600,
          {Decision(a, AutoVerdict::kHeld, "今日预算已用完"),
           Decision(b, AutoVerdict::kHeld, "今日预算已用完")});
    EXPECT_EQ(Held(*other).size(), 2u);

    ASSERT_TRUE(other->DismissOrder(a, kDayStart + 700));
    // The first connection was open before the dismissal, so an answer kept from earlier would
    // show up here as a missing entry.
    EXPECT_EQ(journal->DismissedOrders(), (std::set<std::string>{a}));
    EXPECT_EQ(Held(*journal), (std::vector<std::string>{b + Gbk(" 今日预算已用完")}));

    // This gift comes after the round was recorded, so it settles b for both connections, though
    // the other one placed it.
    Place(*other, b, kDayStart + 800);
    EXPECT_EQ(Held(*journal), std::vector<std::string>{});
    EXPECT_EQ(Held(*other), std::vector<std::string>{});
}

TEST_F(AutoJournal, EventsOfADayAndTheDaysSummary) {
    journal->SetShopName(Gbk("小店"));
    // One second before midnight, so it must be missing from the day's events below.
    ASSERT_TRUE(journal->RecordAutoEvent(kDayStart - 1, "pause", Gbk("昨天")));
    ASSERT_TRUE(journal->RecordAutoEvent(kDayStart + 600, "pause",
                                         Gbk("全自动已暂停：店铺登陆已过期，请重新登陆店铺")));
    ASSERT_TRUE(journal->RecordAutoEvent(kDayStart + 900, "notify-failed",
                                         Gbk("钉钉群机器人：errcode 310000")));
    ASSERT_TRUE(journal->RecordAutoEvent(kDayStart + 1200, "resume", Gbk("全自动已继续")));
    const auto events = journal->AutoEvents(kDayStart, kDayStart + kDay);
    ASSERT_TRUE(events);
    // Oldest first, unlike the held orders. The times are written as seconds into the day: 600 is
    // 00:10.
    std::vector<std::string> seen;
    for (const AutoEventEntry& event : *events)
        seen.push_back(std::to_string(event.at - kDayStart) + " " + event.kind + " " + event.text +
                       " " + event.shop);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        Gbk("600 pause 全自动已暂停：店铺登陆已过期，请重新登陆店铺 小店"),
                        Gbk("900 notify-failed 钉钉群机器人：errcode 310000 小店"),
                        Gbk("1200 resume 全自动已继续 小店")}));

    // Yesterday's gift and round are not today's.
    Place(*journal, "3561201900000000009", kDayStart - 10);
    Round(*journal, kDayStart - 10, {Decision("3561201900000000008", AutoVerdict::kHeld, "x")});
    // Today: two placed at 2.00, one whose answer was lost at 2.00, one
    // refused; one order held in two rounds, another once; one held in the
    // morning and ordered by the next round, one held and then dismissed.
    Place(*journal, "3561201900000000001", kDayStart + 100);
    Place(*journal, "3561201900000000002", kDayStart + 100);
    // Begun and neither confirmed nor cancelled: the result stays unknown, and the summary still
    // counts its 2.00 as spent.
    ASSERT_TRUE(
        journal->BeginPlacement({JournalGift("3561201900000000003", "李3")}, kDayStart + 700));
    const auto refused =
        journal->BeginPlacement({JournalGift("3561201900000000004", "李4")}, kDayStart + 800);
    // A cancelled placement adds nothing to the ordered, unknown or spent figures. The && keeps an
    // empty optional from being dereferenced.
    ASSERT_TRUE(refused && journal->CancelPlacement(*refused));
    Round(*journal, kDayStart + 100,
          {Decision("3561201900000000001", AutoVerdict::kOrdered),
           Decision("3561201900000000002", AutoVerdict::kOrdered),
           Decision("3561201900000000005", AutoVerdict::kHeld, "今日预算已用完"),
           Decision("3561201900000000007", AutoVerdict::kHeld, "今日预算已用完"),
           Decision("3561201900000000010", AutoVerdict::kHeld, "会员余额不足")});
    ASSERT_TRUE(journal->DismissOrder("3561201900000000010", kDayStart + 300));
    // Between the two rounds on purpose: the first round had not seen this gift, so it settles the
    // hold.
    Place(*journal, "3561201900000000007", kDayStart + 650);
    Round(*journal, kDayStart + 700,
          {Decision("3561201900000000003", AutoVerdict::kOrdered),
           Decision("3561201900000000007", AutoVerdict::kOrdered),
           Decision("3561201900000000005", AutoVerdict::kHeld, "今日预算已用完"),
           Decision("3561201900000000006", AutoVerdict::kHeld, "会员余额不足")});
    const auto today = journal->AutoSummary(kDayStart, kDayStart + kDay);
    ASSERT_TRUE(today) << journal->LastError();
    // Yesterday's round, ten seconds before midnight, is left out.
    EXPECT_EQ(today->rounds, 2);
    // …005 and …007 came in both rounds: seven orders.
    EXPECT_EQ(today->newOrders, 7);
    // The confirmed gifts …001, …002 and …007. …003 was also decided kOrdered, but its placement
    // has no answer, so it counts as unknown instead.
    EXPECT_EQ(today->ordered, 3);
    EXPECT_EQ(today->unknown, 1);
    // In fen: three confirmed gifts and the unknown one, 4 × 200.
    EXPECT_EQ(today->spent, 800);
    // Still waiting: …005 and …006; …007 was ordered, …010 dismissed.
    EXPECT_EQ(today->held, 2);
    const auto tomorrow = journal->AutoSummary(kDayStart + kDay, kDayStart + 2 * kDay);
    ASSERT_TRUE(tomorrow);
    EXPECT_EQ(tomorrow->rounds, 0);
    EXPECT_EQ(tomorrow->spent, 0);
    // Orders held today do not carry over into the next day's summary.
    EXPECT_EQ(tomorrow->held, 0);
}

// 发货记录's reading of the rounds: those of the range, newest first, up to
// the cap; those that decided a searched order; a round's rows in order.
TEST_F(AutoJournal, RoundsReadBackForTheRecords) {
    Round(*journal, kDayStart - 1, {Decision("3561201900000000001", AutoVerdict::kOrdered)});
    const std::int64_t first =
        Round(*journal, kDayStart + 600,
              {Decision("3561201900000000002", AutoVerdict::kHeld, "今日预算已用完"),
               Decision("3561201900000000003", AutoVerdict::kSkipped)});
    const std::int64_t second =
        Round(*journal, kDayStart + 1200, {Decision("3561201900000000004", AutoVerdict::kOrdered)});
    const JournalRecords records(*journal);
    const auto starts = [](const JournalRecords::RoundList& list) {
        std::vector<std::int64_t> at;
        for (const AutoRoundEntry& round : list.rounds)
            at.push_back(round.startedAt - kDayStart);
        return at;
    };
    // `starts` are seconds into the day. `more` tells that the cap left rounds out. The search
    // matches a part of an order number, and 00000003 occurs only in the first round's second
    // order.
    const struct {
        const char* name;
        const char* search;
        std::size_t cap;
        std::vector<std::int64_t> starts;
        bool more;
    } cases[] = {
        {"the_day", "", 10, {1200, 600}, false},
        {"capped", "", 1, {1200}, true},
        {"searched_order", "00000003", 10, {600}, false},
        {"no_such_order", "00000009", 10, {}, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto list = records.FindRounds(kDayStart, kDayStart + kDay, each.search, each.cap);
        ASSERT_TRUE(list);
        EXPECT_EQ(starts(*list), each.starts);
        EXPECT_EQ(list->more, each.more);
    }
    const auto decisions = records.Decisions(first);
    ASSERT_TRUE(decisions);
    std::vector<std::vector<std::string>> cells;
    for (const AutoDecisionEntry& decision : *decisions)
        cells.push_back(JournalRecords::DecisionCells(decision));
    // The cells are order number, verdict, reason and line. An order that was skipped without a
    // reason gets an empty cell.
    EXPECT_EQ(cells,
              (std::vector<std::vector<std::string>>{
                  {"3561201900000000002", Gbk("待处理"), Gbk("今日预算已用完"),
                   Gbk("李1,13910000001,浙江省 杭州市 西湖区 文三路1号,3561201900000000002")},
                  {"3561201900000000003", Gbk("已忽略"), "",
                   Gbk("李1,13910000001,浙江省 杭州市 西湖区 文三路1号,"
                       "3561201900000000003")}}));
    EXPECT_EQ(records.Decisions(second)->size(), 1u);
}

// Another program holds the file's write lock: the round is not recorded,
// in part or whole, and the reason is given.
TEST_F(AutoJournal, ARoundThatCannotBeWrittenLeavesNothing) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the write lock at once and keeps it until the ROLLBACK, so the three writes
    // below cannot get through.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    AutoRoundEntry round;
    round.startedAt = kDayStart;
    EXPECT_FALSE(journal->RecordAutoRound(
        round, {Decision("3561201900000000001", AutoVerdict::kHeld, "今日预算已用完")}));
    // Checked before the next calls, which fail too and might set the error anew.
    EXPECT_EQ(journal->LastError(), Gbk("发货记录无法写入（文件被其他程序占用）"));
    EXPECT_FALSE(journal->DismissOrder("3561201900000000001", kDayStart));
    EXPECT_FALSE(journal->RecordAutoEvent(kDayStart, "pause", "x"));
    // The lock is released before Query opens its own connection, so the count cannot be held up
    // by it.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Four counts joined into one cell. A table that did not exist would give "(error)" and not a
    // zero.
    EXPECT_EQ(Query("SELECT (SELECT count(*) FROM auto_round) || ',' || (SELECT count(*) FROM "
                    "auto_decision) || ',' || (SELECT count(*) FROM dismissed_order) || ',' || "
                    "(SELECT count(*) FROM auto_event)"),
              "0,0,0,0");
}

}  // namespace
}  // namespace tovanu
