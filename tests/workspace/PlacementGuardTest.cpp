// Order placement's guard against paying twice, against the member-site
// simulator and a real journal file: what was ordered here, what another
// computer ordered, an order whose reply was lost after the site charged it,
// and a site that does not answer.
#include "workspace/PlacementGuard.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "data/Charset.h"
#include "sim/Simulator.h"
#include "workspace/RecipientLines.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// "12-16 17:50" of a time, by the C library.
std::string Minute(std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d %H:%M", &local);
    return text;
}

class PlacementGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SimulatorOptions options;
        options.marketPort = -1;
        simulator = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(simulator->Start());
        api.SetSiteDomain(simulator->MemberDomain());
        ASSERT_EQ(api.Login("demo", "demo123").GetText("status"), "1");
        directory = fs::path(::testing::TempDir()) /
                    ("tovanu-guard-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        journal = ShipmentJournal::Open(directory / "journal.db").journal;
        ASSERT_TRUE(journal);
    }
    void TearDown() override { fs::remove_all(directory); }

    static std::vector<RecipientRow> Rows() {
        return {
            {Gbk("张三"), "13800138000", Gbk("浙江省"), Gbk("杭州市"), Gbk("西湖区"),
             Gbk("文三路100号"), "3561201987654321001"},
            {Gbk("李四"), "13900139000", Gbk("北京市"), Gbk("北京市"), Gbk("海淀区"),
             Gbk("中关村大街1号"), "100080"},
        };
    }

    // Sends the order the way the page does: recorded first, then placed.
    JsonDocument Place(PlacementGuard& guard, const std::vector<RecipientRow>& rows,
                       std::time_t now) {
        const std::vector<bool> all(rows.size(), true);
        EXPECT_TRUE(guard.Begin(rows, all, Gbk("洗衣液"), Gbk("义乌仓"), "2.00", now));
        return api.PlaceOrder("type_id=11&delivery=101&receipt=" +
                              MemberApi::EncodeParam(ReceiptText(rows, all)));
    }

    // In China's time: the rows recorded as sent now, the request held on
    // its way (the site has not seen it). The send time.
    std::time_t SendUnanswered(const std::vector<RecipientRow>& rows) {
        setenv("TZ", "CST-8", 1);
        tzset();
        const std::time_t now = std::time(nullptr);
        PlacementGuard guard(api, journal.get(), true);
        EXPECT_TRUE(guard.Begin(rows, {true, true}, Gbk("洗衣液"), Gbk("义乌仓"), "2.00", now));
        return now;
    }

    std::unique_ptr<sim::Simulator> simulator;
    MemberApi api;
    fs::path directory;
    std::unique_ptr<ShipmentJournal> journal;
};

TEST_F(PlacementGuardTest, OrdersPlacedHereAreNamedBeforeAnotherOrder) {
    const std::vector<RecipientRow> rows = Rows();
    const std::vector<bool> all(rows.size(), true);
    const std::time_t now = std::time(nullptr);
    PlacementGuard guard(api, journal.get(), true);
    EXPECT_EQ(guard.Review(rows, all, now), "");
    ASSERT_EQ(Place(guard, rows, now).GetText("status"), "1");
    guard.Placed();

    // The imported row by its order, the typed one (a postcode) by its person.
    EXPECT_EQ(guard.Review(rows, all, now + 5),
              Gbk("第 1 行的订单 3561…001 已于 " + Minute(now) +
                  " 下过礼品；第 2 行的收件人 李四 已于 " + Minute(now) + " 下过礼品，仍然下单？"));
    EXPECT_EQ(guard.Review(rows, {false, true}, now + 5),
              Gbk("第 2 行的收件人 李四 已于 " + Minute(now) + " 下过礼品，仍然下单？"));
    // A week later the person may well get another gift.
    EXPECT_EQ(guard.Review(rows, {false, true}, now + 8 * 24 * 3600), "");
    EXPECT_EQ(simulator->Member().Orders().size(), 2u);
}

TEST_F(PlacementGuardTest, RefusedOrderLeavesNothingToAskAbout) {
    const std::vector<RecipientRow> rows = Rows();
    const std::time_t now = std::time(nullptr);
    PlacementGuard guard(api, journal.get(), true);
    ASSERT_TRUE(simulator->Member().SetBalance("demo", 0));
    ASSERT_NE(Place(guard, rows, now).GetText("status"), "1");
    guard.Refused();
    EXPECT_FALSE(journal->LatestGiftOrder("3561201987654321001"));
    EXPECT_EQ(guard.Review(rows, {true, true}, now), "");
}

TEST_F(PlacementGuardTest, LostReplyIsSettledFromTheSitesOwnList) {
    const std::vector<RecipientRow> rows = Rows();
    const std::time_t now = std::time(nullptr);
    PlacementGuard guard(api, journal.get(), true);
    // The site places and charges both, then the reply is lost.
    simulator->Member().DropRepliesAfterHandling("/Api/immediately_order", 1);
    const JsonDocument lost = Place(guard, rows, now);
    EXPECT_EQ(lost.GetText("status"), "");
    ASSERT_EQ(simulator->Member().Orders().size(), 2u);
    EXPECT_EQ(journal->UnknownPlacements().size(), 2u);

    // Before the next order the site's list settles both rows, the typed
    // one by name and phone, and both are named.
    PlacementGuard next(api, journal.get(), true);
    EXPECT_EQ(next.Review(rows, {true, true}, now + 5),
              Gbk("第 1 行的订单 3561…001 已于 " + Minute(now) +
                  " 下过礼品；第 2 行的收件人 李四 已于 " + Minute(now) + " 下过礼品，仍然下单？"));
    EXPECT_TRUE(journal->UnknownPlacements().empty());
    const auto settled = journal->LatestGiftOrder("3561201987654321001");
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->state, GiftOrderState::kPlaced);
    EXPECT_EQ(settled->memberOrderNo, simulator->Member().Orders()[0].orderNo);
}

// China's time, set for the test, and "15:33" of a time by plain arithmetic.
std::string ChinaMinute(std::time_t at) {
    const long minutes = ((at + 8 * 3600) % 86400) / 60;
    char text[8];
    std::snprintf(text, sizeof text, "%02ld:%02ld", minutes / 60, minutes % 60);
    return text;
}

// An order request whose reply was lost before the site had it (held on the
// way): while it may still land the next order asks, naming it; it is
// settled as placed once the site's list shows it, and forgotten only when
// the list lacks it after it can no longer land.
TEST_F(PlacementGuardTest, LostRequestIsAskedAboutUntilItCanNoLongerLand) {
    const std::vector<RecipientRow> rows = Rows();
    const std::time_t now = SendUnanswered(rows);
    const std::string asked =
        Gbk("第 1 行的订单 3561…001 于 " + ChinaMinute(now) +
            " 下单结果未知，会员站可能仍在处理；第 2 行的收件人 李四 于 " + ChinaMinute(now) +
            " 下单结果未知，会员站可能仍在处理，仍然下单？");
    {
        SCOPED_TRACE("6 s later, the site's list lacks it");
        PlacementGuard next(api, journal.get(), true);
        EXPECT_EQ(next.Review(rows, {true, true}, now + 6), asked);
        EXPECT_EQ(journal->UnknownPlacements().size(), 2u);
    }
    {
        SCOPED_TRACE("a second before it can no longer land");
        PlacementGuard next(api, journal.get(), true);
        EXPECT_EQ(next.Review(rows, {true, true}, now + 239), asked);
        EXPECT_EQ(journal->UnknownPlacements().size(), 2u);
    }
    {
        SCOPED_TRACE("it can no longer land and the whole list lacks it");
        PlacementGuard next(api, journal.get(), true);
        EXPECT_EQ(next.Review(rows, {true, true}, now + 240), "");
        EXPECT_TRUE(journal->UnknownPlacements().empty());
        EXPECT_FALSE(journal->LatestGiftOrder("3561201987654321001"));
    }
    EXPECT_TRUE(simulator->Member().Orders().empty());
}

TEST_F(PlacementGuardTest, HeldRequestThatLandsLateIsSettledAsPlaced) {
    const std::vector<RecipientRow> rows = Rows();
    const std::time_t now = SendUnanswered(rows);
    PlacementGuard early(api, journal.get(), true);
    EXPECT_NE(early.Review(rows, {true, true}, now + 6), "");
    // The held request reaches the site now and is placed and charged.
    ASSERT_EQ(api.PlaceOrder("type_id=11&delivery=101&receipt=" +
                             MemberApi::EncodeParam(ReceiptText(rows, {true, true})))
                  .GetText("status"),
              "1");
    PlacementGuard next(api, journal.get(), true);
    EXPECT_EQ(next.Review(rows, {true, true}, now + 90),
              Gbk("第 1 行的订单 3561…001 已于 " + Minute(now) +
                  " 下过礼品；第 2 行的收件人 李四 已于 " + Minute(now) + " 下过礼品，仍然下单？"));
    EXPECT_EQ(next.SettledPlaced(), 2);
    EXPECT_TRUE(journal->UnknownPlacements().empty());
}

// Review, then another run places the same order before this one sends: the
// journal's claim refuses the second, and nothing reaches the site.
TEST_F(PlacementGuardTest, ClaimRefusesAnOrderPlacedByAnotherRunSinceTheReview) {
    const std::vector<RecipientRow> rows = Rows();
    const std::time_t now = std::time(nullptr);
    auto otherJournal = ShipmentJournal::Open(directory / "journal.db").journal;
    ASSERT_TRUE(otherJournal);
    PlacementGuard mine(api, journal.get(), true);
    PlacementGuard theirs(api, otherJournal.get(), true);
    EXPECT_EQ(mine.Review(rows, {true, true}, now), "");
    EXPECT_EQ(theirs.Review(rows, {false, true}, now), "");
    ASSERT_TRUE(theirs.Begin(rows, {false, true}, Gbk("洗衣液"), Gbk("义乌仓"), "2.00", now));
    EXPECT_FALSE(mine.Begin(rows, {true, true}, Gbk("洗衣液"), Gbk("义乌仓"), "2.00", now));
    EXPECT_EQ(mine.Error(),
              Gbk("第 2 行刚在另一处下了单，为免重复付款，未下单。请重新点击下单核对。"));
    EXPECT_EQ(journal->UnknownPlacements().size(), 1u);
}

// Another program holds the journal file (BEGIN EXCLUSIVE from a second
// connection) at one step of a placement: before its first entry nothing
// is sent; after the site charged the order, the rows stay unknown and the
// next order asks about them. The site charged once either way.
TEST_F(PlacementGuardTest, JournalLockedAtEachStepOfAPlacement) {
    const std::vector<RecipientRow> rows = Rows();
    const std::vector<bool> all(rows.size(), true);
    const std::time_t now = std::time(nullptr);
    const auto lock = [this] {
        sqlite3* other = nullptr;
        sqlite3_open((directory / "journal.db").c_str(), &other);
        sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        return other;
    };
    const auto unlock = [](sqlite3* other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    };
    {
        SCOPED_TRACE("before the first entry");
        PlacementGuard guard(api, journal.get(), true);
        EXPECT_EQ(guard.Review(rows, all, now), "");
        sqlite3* other = lock();
        EXPECT_FALSE(guard.Begin(rows, all, Gbk("洗衣液"), Gbk("义乌仓"), "2.00", now));
        unlock(other);
        EXPECT_EQ(guard.Error(), Gbk("发货记录无法写入（文件被其他程序占用），未下单。"));
        EXPECT_TRUE(simulator->Member().Orders().empty());
    }
    {
        SCOPED_TRACE("between the site's answer and its entry");
        PlacementGuard guard(api, journal.get(), true);
        EXPECT_EQ(guard.Review(rows, all, now), "");
        ASSERT_EQ(Place(guard, rows, now).GetText("status"), "1");
        sqlite3* other = lock();
        guard.Placed();
        unlock(other);
        EXPECT_EQ(journal->UnknownPlacements().size(), 2u);
        EXPECT_EQ(simulator->Member().Orders().size(), 2u);
        PlacementGuard next(api, journal.get(), true);
        EXPECT_EQ(
            next.Review(rows, all, now + 5),
            Gbk("第 1 行的订单 3561…001 已于 " + Minute(now) +
                " 下过礼品；第 2 行的收件人 李四 已于 " + Minute(now) + " 下过礼品，仍然下单？"));
        EXPECT_EQ(simulator->Member().FindMember("demo")->balance, 50000 - 2 * 150);
    }
}

// The questions as the seller reads them, from a journal with fixed times
// (China's time; 1798000000 is 2026-12-23 12:26:40 there).
TEST_F(PlacementGuardTest, QuestionsNameEarlierOrdersInTheSellersWords) {
    setenv("TZ", "CST-8", 1);
    tzset();
    constexpr std::int64_t kSent = 1798000000;
    std::vector<RecipientRow> rows;
    for (int i = 0; i < 7; ++i) {
        rows.push_back({Gbk("王") + std::to_string(i), "1380013800" + std::to_string(i),
                        Gbk("浙江省"), Gbk("杭州市"), Gbk("西湖区"), Gbk("文三路100号"),
                        "356120198765432100" + std::to_string(i)});
    }
    const auto record = [&](int row, bool placed, std::int64_t at) {
        GiftOrderEntry entry;
        entry.tradeId = rows[row].orderNumber;
        entry.name = rows[row].name;
        entry.phone = rows[row].phone;
        const auto attempt = journal->BeginPlacement({entry}, at);
        ASSERT_TRUE(attempt);
        if (placed) {
            ASSERT_TRUE(journal->ConfirmPlacement(*attempt));
        }
    };
    for (int i = 0; i < 7; ++i)
        record(i, true, kSent);
    const std::vector<bool> all(rows.size(), true);
    const std::string five =
        "第 1 行的订单 3561…000 已于 12-23 12:26 下过礼品；第 2 行的订单 3561…001 已于 12-23 "
        "12:26 下过礼品；第 3 行的订单 3561…002 已于 12-23 12:26 下过礼品；第 4 行的订单 "
        "3561…003 已于 12-23 12:26 下过礼品；第 5 行的订单 3561…004 已于 12-23 12:26 下过礼品；"
        "另有 2 行同样情况";
    {
        SCOPED_TRACE("five rows named, the rest counted");
        PlacementGuard guard(api, journal.get(), true);
        EXPECT_EQ(guard.Review(rows, all, kSent + 60), Gbk(five + "，仍然下单？"));
    }
    {
        SCOPED_TRACE("the site does not answer: said after the rows");
        simulator->Stop();
        PlacementGuard guard(api, journal.get(), true);
        EXPECT_EQ(guard.Review(rows, all, kSent + 60),
                  Gbk(five + "（会员站没有回应，无法核对其他电脑下过的礼品），仍然下单？"));
    }
    {
        SCOPED_TRACE("an unknown order that can no longer land, the site not answering");
        record(0, false, kSent + 120);
        PlacementGuard guard(api, journal.get(), true);
        EXPECT_EQ(
            guard.Review(rows, {true, false, false, false, false, false, false}, kSent + 3600),
            Gbk("第 1 行的订单 3561…000 已于 12-23 12:28 下单，结果未知"
                "（会员站没有回应，无法核对其他电脑下过的礼品），仍然下单？"));
    }
}

TEST_F(PlacementGuardTest, OrdersFromAnotherComputerCount) {
    const std::vector<RecipientRow> rows = Rows();
    const std::time_t now = std::time(nullptr);
    // Another copy of the program, with a journal of its own.
    MemberApi other;
    other.SetSiteDomain(simulator->MemberDomain());
    ASSERT_EQ(other.Login("demo", "demo123").GetText("status"), "1");
    const std::vector<bool> first{true, false};
    ASSERT_EQ(other
                  .PlaceOrder("type_id=11&delivery=101&receipt=" +
                              MemberApi::EncodeParam(ReceiptText(rows, first)))
                  .GetText("status"),
              "1");
    const std::string placedAt =
        simulator->Member().Orders()[0].orderTime;  // "2026-12-16 17:50:12"
    PlacementGuard guard(api, journal.get(), true);
    EXPECT_EQ(guard.Review(rows, {true, true}, now + 5),
              Gbk("第 1 行的订单 3561…001 已于 " + placedAt.substr(5, 11) +
                  " 在会员站下过礼品，仍然下单？"));
}

TEST_F(PlacementGuardTest, SiteNotAnsweringAndJournalMissing) {
    const std::vector<RecipientRow> rows = Rows();
    const std::time_t now = std::time(nullptr);
    {
        SCOPED_TRACE("the site does not answer");
        simulator->Stop();
        PlacementGuard guard(api, journal.get(), true);
        EXPECT_EQ(guard.Review(rows, {true, true}, now),
                  Gbk("会员站没有回应，无法核对其他电脑下过的礼品，仍然下单？"));
    }
    {
        SCOPED_TRACE("the journal could not be opened");
        PlacementGuard guard(api, nullptr, true);
        EXPECT_EQ(guard.Review(rows, {true, true}, now), "");
        EXPECT_EQ(guard.Error(), Gbk("发货记录无法使用，为免重复付款，暂不能下单。"));
        EXPECT_FALSE(guard.Begin(rows, {true, true}, "", "", "", now));
    }
}

}  // namespace
}  // namespace tovanu
