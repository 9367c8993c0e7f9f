// Reading the journal back: the rows of a time range, the search over order
// and tracking numbers (hostile texts match only themselves), the cap, and
// the counts per local day. The journal is written through its own API in
// China's time zone, where a day starts at 16:00 UTC.
#include "journal/JournalRecords.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "data/Charset.h"
#include "journal/ShipmentJournal.h"
#include "tests/journal/JournalGift.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// 2024-05-01 00:00:00 in Asia/Shanghai.
constexpr std::int64_t kMay1 = 1714492800;
// Days here are 86400 seconds long, since China had no clock change in the range the tests use.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

// The numbers differ only in their last digit, so a search for a short tail such as 54321003 can
// match one order and no other.
constexpr const char* kOrderA = "3561201987654321001";
constexpr const char* kOrderB = "3561201987654321002";
constexpr const char* kOrderC = "3561201987654321003";
constexpr const char* kOrderD = "3561201987654321004";
constexpr const char* kOrderE = "3561201987654321005";
constexpr const char* kOrderF = "3561201987654321006";
constexpr const char* kOrderG = "3561201987654321007";
constexpr const char* kOrderH = "3561201987654321008";
// Tracking numbers that only a literal search finds.
constexpr const char* kPercentMail = "SF%1";
constexpr const char* kGbkMail = "\xC1\xA2";  // GBK 立; LIKE would also match C0 A1

using tovanu::testing::JournalGift;

// Fills a fresh journal with the same three days for each test, under a fixed time zone. The zone
// belongs to the whole process, so the old one is saved first and put back at the end; otherwise
// later tests in the same program would run in China's time.
class JournalRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // Copied now, because the pointer from getenv may no longer hold once setenv has changed
        // the variable.
        if (zone != nullptr) oldZone_ = zone;
        // Kept apart from the text, since an unset TZ and an empty one are different states to
        // restore.
        hadZone_ = zone != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);
        // Makes the C library take up the new zone; changing the variable alone need not do so.
        tzset();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = fs::path(::testing::TempDir()) /
                     ("tovanu-records-" + std::to_string(::getpid()) + "-" + test->name());
        fs::remove_all(directory_);
        journal_ = ShipmentJournal::Open(directory_ / "config" / "journal.db").journal;
        ASSERT_TRUE(journal_);
        // Failed ASSERTs inside Fill and its helpers end only the function they are in, but they
        // still count as fatal failures of SetUp, so the test body does not run on half-filled
        // data.
        Fill();
    }
    void TearDown() override {
        journal_.reset();
        fs::remove_all(directory_);
        if (hadZone_) {
            setenv("TZ", oldZone_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Needed after either branch, or the library would go on with Asia/Shanghai.
        tzset();
    }

    void Place(const char* tradeId, const char* name, std::int64_t at, bool confirmed) {
        const auto attempt = journal_->BeginPlacement({JournalGift(tradeId, name)}, at);
        ASSERT_TRUE(attempt);
        // Left unconfirmed, the gift reads back as 下单结果未知 and is not counted as ordered.
        if (confirmed) {
            ASSERT_TRUE(journal_->ConfirmPlacement(*attempt));
        }
    }
    // One attempt to ship. Without an outcome the post is begun and never ended, as when the
    // program stops in the middle. An ended post is stamped five seconds after its start, which is
    // why the expected rows show 11:00:05 for C but 09:00:00 for E.
    void Post(const char* tradeId, const char* mail, std::int64_t at,
              std::optional<JournalOutcome> outcome, const char* detail) {
        // The carrier is ZTO for each post, also where the tracking entry names another. The
        // expected rows show YTO for C and EMS for G, so the tracking entry wins; E has none and
        // shows the ZTO of its post.
        const auto id = journal_->BeginPost(tradeId, "ZTO", mail, at);
        ASSERT_TRUE(id);
        if (outcome) {
            ASSERT_TRUE(journal_->EndPost(*id, *outcome, Gbk(detail), at + 5));
        }
    }

    // Three days of a shop, May 1 to 3, and one order the evening before.
    void Fill() {
        // The local midnights that start May 1, 2 and 3.
        const std::int64_t d1 = kMay1, d2 = kMay1 + kDay, d3 = kMay1 + 2 * kDay;
        // The evening before: outside the range.
        Place(kOrderH, "周八", d1 - 1, true);
        // A: placed, tracked and shipped early on May 1 (still April 30 in UTC).
        Place(kOrderA, "张三", d1 + 7 * kHour, true);
        ASSERT_TRUE(journal_->RecordTracking(kOrderA, "ZTO", "7300001", d1 + 7 * kHour + 600));
        Post(kOrderA, "7300001", d1 + 7 * kHour + 1800, JournalOutcome::kShipped, "已发货");
        // A recipient typed by hand: counted as ordered, no row.
        Place("", "李四", d1 + 8 * kHour, true);
        // B: the order's answer never came; the order no longer awaited shipment.
        Place(kOrderB, "王五", d1 + 12 * kHour, false);
        // The detail is empty, so the list shows the outcome's own text, 不在待发货（可能已发货）. D below
        // passes a detail, and that is shown in its place.
        ASSERT_TRUE(journal_->RecordUnsent(kOrderB, "ZTO", "7300002", JournalOutcome::kNotAwaiting,
                                           "", d1 + 12 * kHour + 1800));
        // C: refused at ten, shipped at eleven.
        Place(kOrderC, "赵六", d2 + 9 * kHour, true);
        ASSERT_TRUE(journal_->RecordTracking(kOrderC, "YTO", "YT0003", d2 + 9 * kHour + 60));
        Post(kOrderC, "YT0003", d2 + 10 * kHour, JournalOutcome::kRefused,
             "发货失败：订单仍待发货");
        // A second attempt for the same order. The list and the counts go by the last attempt
        // within the range asked for, so over the whole day C is shipped and not refused.
        Post(kOrderC, "YT0003", d2 + 11 * kHour, JournalOutcome::kShipped, "已发货");
        // D: the shop login had lapsed.
        Place(kOrderD, "孙七", d2 + 13 * kHour, true);
        ASSERT_TRUE(journal_->RecordUnsent(kOrderD, "ZTO", "7300004", JournalOutcome::kLoginLapsed,
                                           Gbk("店铺可能已过期，请重新登陆店铺"), d2 + 14 * kHour));
        // E: the program ended during the post.
        Place(kOrderE, "钱九", d3 + 8 * kHour, true);
        // No tracking entry is recorded for E; its carrier and number come from the post itself.
        Post(kOrderE, "7300005", d3 + 9 * kHour, std::nullopt, "");
        // F: no gift order of ours; the form could not be read.
        ASSERT_TRUE(journal_->RecordUnsent(kOrderF, "STO", kPercentMail, JournalOutcome::kNotSent,
                                           Gbk("发货页面无法读取"), d3 + 10 * kHour));
        // G: posted, and what followed could not be read.
        Place(kOrderG, "吴十", d3 + 11 * kHour, true);
        ASSERT_TRUE(journal_->RecordTracking(kOrderG, "EMS", kGbkMail, d3 + 11 * kHour + 60));
        Post(kOrderG, kGbkMail, d3 + 12 * kHour, JournalOutcome::kUnknown, "结果未知");
    }

    // Just the order numbers, so that the cases below can state which rows they expect, and in
    // which order.
    std::vector<std::string> Orders(const JournalRecords::RowList& list) {
        std::vector<std::string> orders;
        for (const auto& row : list.rows)
            orders.push_back(row.tradeId);
        return orders;
    }

    std::unique_ptr<ShipmentJournal> journal_;
    fs::path directory_;
    std::string oldZone_;
    bool hadZone_ = false;
};

// Lets the tables below be written in readable UTF-8 while the records hold GBK. Taken by value,
// as the cells are converted in place.
std::vector<std::string> GbkCells(std::vector<std::string> utf8) {
    for (auto& cell : utf8)
        cell = Gbk(cell);
    return utf8;
}

TEST_F(JournalRecordsTest, RowsOfTheRangeNewestFirstAsTheListShowsThem) {
    const JournalRecords records(*journal_);
    const auto list = records.Find(kMay1, kMay1 + 3 * kDay, "");
    ASSERT_TRUE(list) << records.LastError();
    EXPECT_FALSE(list->more);
    // A to G. H lies one second before the range, and the recipient typed by hand has no order
    // number and so no row. An ASSERT, because the loop below indexes the rows by the size of
    // `expected`.
    ASSERT_EQ(list->rows.size(), 7u);
    // The columns are those of Captions below. F has no gift order, so its recipient, gift, order
    // time and order state are empty.
    const std::vector<std::vector<std::string>> expected = {
        {kOrderG, "吴十,13912345678,浙江省 杭州市 西湖区 文三路1号,3561201987654321007", "洗衣液",
         "2024-05-03 11:00:00", "已下单", "EMS", "立", "结果未知", "2024-05-03 12:00:05"},
        {kOrderF, "", "", "", "", "STO", kPercentMail, "发货页面无法读取", "2024-05-03 10:00:00"},
        {kOrderE, "钱九,13912345678,浙江省 杭州市 西湖区 文三路1号,3561201987654321005", "洗衣液",
         "2024-05-03 08:00:00", "已下单", "ZTO", "7300005", "结果未知（发货中断）",
         "2024-05-03 09:00:00"},
        {kOrderD, "孙七,13912345678,浙江省 杭州市 西湖区 文三路1号,3561201987654321004", "洗衣液",
         "2024-05-02 13:00:00", "已下单", "ZTO", "7300004", "店铺可能已过期，请重新登陆店铺",
         "2024-05-02 14:00:00"},
        {kOrderC, "赵六,13912345678,浙江省 杭州市 西湖区 文三路1号,3561201987654321003", "洗衣液",
         "2024-05-02 09:00:00", "已下单", "YTO", "YT0003", "已发货", "2024-05-02 11:00:05"},
        {kOrderB, "王五,13912345678,浙江省 杭州市 西湖区 文三路1号,3561201987654321002", "洗衣液",
         "2024-05-01 12:00:00", "下单结果未知", "ZTO", "7300002", "不在待发货（可能已发货）",
         "2024-05-01 12:30:00"},
        {kOrderA, "张三,13912345678,浙江省 杭州市 西湖区 文三路1号,3561201987654321001", "洗衣液",
         "2024-05-01 07:00:00", "已下单", "ZTO", "7300001", "已发货", "2024-05-01 07:30:05"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i][0]);
        EXPECT_EQ(JournalRecords::Cells(list->rows[i]), GbkCells(expected[i]));
    }
    EXPECT_EQ(JournalRecords::Captions(),
              GbkCells({"商家订单号", "收货信息", "礼品", "下单时间", "下单状态", "快递",
                        "快递单号", "发货结果", "发货时间"}));
}

// A row belongs to a range when its gift order or one of its shipping attempts falls inside. C,
// ordered at 09:00, is found from 10:00:01 on through its post at 11:00; A is found up to 07:30
// through its order at 07:00, though its post at exactly 07:30 is outside. A reversed range gives
// an empty list, not an error.
TEST_F(JournalRecordsTest, RangesTakeTheirStartAndLeaveTheirEnd) {
    const struct {
        const char* name;
        std::int64_t from, to;
        std::vector<std::string> orders;
    } cases[] = {
        {"May2", kMay1 + kDay, kMay1 + 2 * kDay, {kOrderD, kOrderC}},
        {"EveningBefore", kMay1 - 1, kMay1, {kOrderH}},
        {"EndsAtTheEveningOrder", kMay1 - kDay, kMay1 - 1, {}},
        {"EndsAtAnUnsentAttempt",
         kMay1 + 2 * kDay + 9 * kHour + 1,
         kMay1 + 2 * kDay + 10 * kHour,
         {}},
        {"UpToAFirstPost", kMay1, kMay1 + 7 * kHour + 1800, {kOrderA}},
        {"AfterTheSecondPostOfC",
         kMay1 + kDay + 10 * kHour + 1,
         kMay1 + kDay + 12 * kHour,
         {kOrderC}},
        {"Empty", kMay1 + 5 * kDay, kMay1 + 6 * kDay, {}},
        {"Reversed", kMay1 + 3 * kDay, kMay1, {}},
    };
    const JournalRecords records(*journal_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = records.Find(c.from, c.to, "");
        ASSERT_TRUE(list);
        EXPECT_EQ(Orders(*list), c.orders);
    }
}

// The text is compared byte by byte with parts of the order and tracking numbers: case counts,
// wildcards have no meaning, and the recipient's name is not searched. As a LIKE pattern, % alone
// would return all seven rows instead of F.
TEST_F(JournalRecordsTest, SearchMatchesOrderAndTrackingNumbersLiterally) {
    const struct {
        const char* name;
        // A std::string, so the NUL case keeps its three bytes. Cut at the NUL it would become 73
        // and match A, B, D and E.
        std::string search;
        std::vector<std::string> orders;
    } cases[] = {
        {"OrderNumberPart", "54321003", {kOrderC}},
        {"WholeOrderNumber", kOrderA, {kOrderA}},
        {"TrackingNumber", "7300001", {kOrderA}},
        // B's number is only on its attempt, no tracking entry.
        {"TrackingNumberOfTheLastAttempt", "7300002", {kOrderB}},
        {"TrackingPrefix", "YT", {kOrderC}},
        {"Percent", "%", {kOrderF}},
        {"Underscore", "_", {}},
        {"UnderscoreAsAnyCharacter", "SF_1", {}},
        {"PercentInside", "SF%", {kOrderF}},
        {"LowerCase", "sf%1", {}},
        {"Quote", "'", {}},
        {"SqlText", "'; DROP TABLE consignment; --", {}},
        {"Backslash", "\\", {}},
        {"GbkCharacter", kGbkMail, {kOrderG}},
        // C0 A1 and C1 A2 are both U+FFFD to SQLite's LIKE.
        {"OtherGbkCharacter", "\xC0\xA1", {}},
        {"GbkName", Gbk("张三"), {}},
        {"NulByte", std::string("73\0", 3), {}},
        {"Nothing", "", {kOrderG, kOrderF, kOrderE, kOrderD, kOrderC, kOrderB, kOrderA}},
    };
    const JournalRecords records(*journal_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = records.Find(kMay1, kMay1 + 3 * kDay, c.search);
        ASSERT_TRUE(list) << records.LastError();
        EXPECT_EQ(Orders(*list), c.orders);
    }
    // Nothing was run as SQL.
    const auto all = records.Find(0, kMay1 + 3 * kDay, "");
    ASSERT_TRUE(all);
    // A to G and, with the range open to the past, H. Had the DROP TABLE text been run, this read
    // could not give the full list.
    EXPECT_EQ(all->rows.size(), 8u);
}

// `more` means that rows were left out, not that the cap was reached: seven rows under a cap of
// seven leave it false, while a cap of zero gives an empty list with it true.
TEST_F(JournalRecordsTest, CapKeepsTheNewestAndSaysMoreExist) {
    const struct {
        const char* name;
        std::size_t cap;
        std::vector<std::string> orders;
        bool more;
    } cases[] = {
        {"Two", 2, {kOrderG, kOrderF}, true},
        {"SixOfSeven", 6, {kOrderG, kOrderF, kOrderE, kOrderD, kOrderC, kOrderB}, true},
        {"Exactly", 7, {kOrderG, kOrderF, kOrderE, kOrderD, kOrderC, kOrderB, kOrderA}, false},
        {"Zero", 0, {}, true},
    };
    const JournalRecords records(*journal_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = records.Find(kMay1, kMay1 + 3 * kDay, "", c.cap);
        ASSERT_TRUE(list);
        EXPECT_EQ(Orders(*list), c.orders);
        EXPECT_EQ(list->more, c.more);
    }
}

using Counts = std::vector<std::tuple<std::string, int, int, int, int, int>>;

// Tuples compare with == and print their values when a check fails. The five counts are all ints,
// so a swapped pair would still compile; keep the order of the table's comment.
Counts Flatten(const std::vector<JournalRecords::DayCount>& days) {
    Counts counts;
    for (const auto& day : days)
        counts.emplace_back(day.day, day.ordered, day.shipped, day.failed, day.unknown, day.lapsed);
    return counts;
}

// On May 1 the two ordered are A and the recipient typed by hand; B's unconfirmed gift is not
// among them, and its kNotAwaiting outcome falls under none of the counts. On May 3 the one
// failure is F, which had no gift order. Days without entries are left out, so an empty range
// gives no days and not rows of zeros.
TEST_F(JournalRecordsTest, CountsPerLocalDay) {
    const struct {
        const char* name;
        std::int64_t from, to;
        Counts counts;  // day, ordered, shipped, failed, unknown, lapsed
    } cases[] = {
        {"ThreeDays",
         kMay1,
         kMay1 + 3 * kDay,
         // D's lapsed login is no failure; E's cut post and G are unknown.
         {{"2024-05-01", 2, 1, 0, 0, 0},
          {"2024-05-02", 2, 1, 0, 0, 1},
          {"2024-05-03", 2, 0, 1, 2, 0}}},
        {"WithTheEveningBefore",
         kMay1 - 1,
         kMay1 + kDay,
         {{"2024-04-30", 1, 0, 0, 0, 0}, {"2024-05-01", 2, 1, 0, 0, 0}}},
        // C's shipment at eleven is left out: its refusal is its last attempt.
        {"May2BeforeEleven",
         kMay1 + kDay,
         kMay1 + kDay + 11 * kHour,
         {{"2024-05-02", 1, 0, 1, 0, 0}}},
        {"Empty", kMay1 + 5 * kDay, kMay1 + 6 * kDay, {}},
    };
    const JournalRecords records(*journal_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto days = records.CountByDay(c.from, c.to);
        ASSERT_TRUE(days) << records.LastError();
        EXPECT_EQ(Flatten(*days), c.counts);
    }
}

TEST_F(JournalRecordsTest, UnreadableFileSaysSo) {
    // Another connection drops a table under the reader.
    sqlite3* other = nullptr;
    const fs::path file = directory_ / "config" / "journal.db";
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Outside a transaction the drop is committed at once, so the journal's own connection meets
    // the changed file on its next read.
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE tracking", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const JournalRecords records(*journal_);
    // An empty optional, not an empty list, so a caller can tell a failed read from a range
    // without rows.
    EXPECT_FALSE(records.Find(kMay1, kMay1 + kDay, ""));
    // Code 1 is SQLITE_ERROR, which SQLite gives for a statement that names a table that does not
    // exist.
    EXPECT_EQ(records.LastError(), Gbk("发货记录无法读取（错误代码 1）"));
}

}  // namespace
}  // namespace tovanu
