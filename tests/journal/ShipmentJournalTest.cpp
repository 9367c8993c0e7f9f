// The shipment journal on real files: creation, reopening, damage, a newer
// schema, another program's lock, a full disk and a read-only one. The file
// is read back through SQLite's own API, apart from the journal's code.
#include "journal/ShipmentJournal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "data/Charset.h"
#include "journal/MarketOrderNumber.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// Gives each test its own directory, named after the process and the test, so that runs side by
// side do not share a journal. SetUp fixes the path in `file`, the tests open journals there, and
// Query looks at the result through a separate connection.
class JournalFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::path(::testing::TempDir()) /
                    ("tovanu-journal-" + std::to_string(::getpid()) + "-" + test->name());
        // Clears what an earlier run with the same process number may have left; an old journal
        // would otherwise be reopened instead of a new one being created.
        fs::remove_all(directory);
        fs::create_directories(directory);
        // The config directory is deliberately not created here. Tests that call Open straight
        // away expect it to make the parent directory; those that put something in the file's
        // place first create it themselves.
        file = directory / "config" / "journal.db";
    }
    void TearDown() override {
        // Unmounting has to come first: a mount point cannot be removed, and the throwing
        // remove_all would also fail on a disk left read-only. MNT_DETACH takes the mount away
        // even if something on it is still open.
        if (mounted) umount2(directory.c_str(), MNT_DETACH);
        fs::remove_all(directory);
    }

    // A tmpfs of `kilobytes` over the test directory; false where mounting is
    // not allowed.
    bool MountSmallDisk(int kilobytes) {
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        // The mount hides whatever the directory held, so it must be made before the journal is
        // opened. The result is kept in `mounted` because TearDown decides by it whether there is
        // anything to unmount.
        mounted = mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
        return mounted;
    }

    // One value read with SQLite itself.
    static std::string Query(const fs::path& path, const char* sql) {
        // Returns the first column of the first row as text. Errors are not reported apart: a
        // failed open, SQL that does not compile and a result without rows all give "(none)",
        // while a NULL value gives an empty string.
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string value = "(none)";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            // The text belongs to the statement, so it is copied into the string before
            // sqlite3_finalize frees it.
            value = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    // Builds an order line with fixed goods, sender and price, text fields in GBK. The parameter
    // tradeId is moved from at once, so later lines must read row.tradeId; likewise recipient is
    // composed from row.name and has to follow it.
    static GiftOrderEntry Row(std::string tradeId, std::string name = "张三") {
        GiftOrderEntry row;
        row.tradeId = std::move(tradeId);
        row.name = Gbk(name);
        row.phone = "13912345678";
        row.recipient =
            row.name + ",13912345678," + Gbk("浙江省 杭州市 西湖区 文三路1号,") + row.tradeId;
        row.gift = Gbk("洗衣液");
        row.sender = Gbk("义乌仓");
        row.unitPrice = "2.00";
        return row;
    }

    // A journal file as the program of schema `version` (1 or 2) left it,
    // in WAL mode and closed, with `rows` inserted.
    static bool WriteOldFile(const fs::path& path, int version, const std::string& rows) {
        // These statements are frozen: they stand for files already on users' disks and must not
        // follow later changes of the schema. If they did, the upgrade tests would start from a
        // file that needs no upgrade.
        static const char* const kFirstVersion = R"sql(
CREATE TABLE placement_attempt(
    id INTEGER PRIMARY KEY,
    sent_at INTEGER NOT NULL
);
CREATE TABLE gift_order(
    id INTEGER PRIMARY KEY,
    attempt_id INTEGER NOT NULL REFERENCES placement_attempt(id) ON DELETE CASCADE,
    trade_id TEXT NOT NULL,
    recipient TEXT NOT NULL,
    name TEXT NOT NULL,
    phone TEXT NOT NULL,
    gift TEXT NOT NULL,
    sender TEXT NOT NULL,
    unit_price TEXT NOT NULL,
    state INTEGER NOT NULL,
    member_order_no TEXT NOT NULL DEFAULT ''
);
CREATE INDEX gift_order_trade ON gift_order(trade_id);
CREATE INDEX gift_order_attempt ON gift_order(attempt_id);
CREATE INDEX gift_order_unknown ON gift_order(state) WHERE state = 0;
CREATE INDEX placement_attempt_sent ON placement_attempt(sent_at);
CREATE INDEX gift_order_recipient ON gift_order(phone, name);
CREATE TABLE tracking(
    trade_id TEXT PRIMARY KEY,
    courier TEXT NOT NULL,
    mail_no TEXT NOT NULL,
    seen_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE consignment(
    id INTEGER PRIMARY KEY,
    trade_id TEXT NOT NULL,
    courier TEXT NOT NULL,
    mail_no TEXT NOT NULL,
    posted INTEGER NOT NULL,
    started_at INTEGER NOT NULL,
    outcome INTEGER,
    detail TEXT NOT NULL DEFAULT '',
    ended_at INTEGER
);
CREATE INDEX consignment_trade ON consignment(trade_id, id);
CREATE INDEX consignment_started ON consignment(started_at);
)sql";
        // The second version differs from the first by this table alone, so a version 2 file is
        // made by running both texts in turn.
        static const char* const kSecondVersion = R"sql(
CREATE TABLE sync_round(
    id INTEGER PRIMARY KEY,
    started_at INTEGER NOT NULL,
    ended_at INTEGER NOT NULL,
    shipped INTEGER NOT NULL,
    failed INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT ''
);
)sql";
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
        // sqlite3_exec stops at the first failing statement, so with user_version last a
        // half-built file never carries the version number. WAL mode is stored in the file and
        // survives closing. The rows are inserted by position and must match the column order
        // above.
        const std::string sql = std::string("PRAGMA journal_mode=WAL;") + kFirstVersion +
                                (version >= 2 ? kSecondVersion : "") + rows +
                                "PRAGMA user_version=" + std::to_string(version) + ";";
        ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // Closing the last connection copies the write-ahead log into the main file and deletes
        // the log. The full-disk test relies on that when it asserts that no "-wal" file exists.
        sqlite3_close(db);
        // Gives the old file the same private mode that a newly created journal is expected to
        // have.
        chmod(path.c_str(), 0600);
        return ok;
    }

    fs::path directory, file;
    // Set by MountSmallDisk and read by TearDown. One flag can describe one mount, so a test that
    // wants a second disk has to unmount the first.
    bool mounted = false;
};

TEST_F(JournalFile, NewFileIsPrivateInWalModeAtTheCurrentVersion) {
    auto opening = ShipmentJournal::Open(file);
    ASSERT_TRUE(opening.journal);
    EXPECT_EQ(opening.notice, "");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds, leaving only the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Query(file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Query(file, "PRAGMA user_version"), "3");
    // The write-ahead log SQLite makes beside it is private too.
    ASSERT_TRUE(opening.journal->RecordTracking("356120198765432100", "ZTO", "7300001", 1));
    // The log exists only while a connection is open, so `opening` must still hold the journal
    // here; once it is closed, stat would find nothing.
    ASSERT_EQ(stat((file.string() + "-wal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The inner scope destroys the first journal, so all that is checked afterwards comes from the
// file and not from memory. The second row has no trade id, which shows that an attempt may mix
// marketplace orders and typed recipients.
TEST_F(JournalFile, EverythingRecordedIsThereAfterReopening) {
    const std::string order = "3561201987654321001";
    {
        auto journal = ShipmentJournal::Open(file).journal;
        ASSERT_TRUE(journal);
        const auto attempt = journal->BeginPlacement({Row(order), Row("", "李四")}, 1000);
        ASSERT_TRUE(attempt);
        // Confirming takes the attempt's id, not a row's: the whole batch was sent in one go and
        // is placed as one. That is why the row read back below is kPlaced.
        ASSERT_TRUE(journal->ConfirmPlacement(*attempt));
        ASSERT_TRUE(journal->RecordTracking(order, "ZTO", "7300001", 1100));
        const auto post = journal->BeginPost(order, "ZTO", "7300001", 1200);
        ASSERT_TRUE(post);
        ASSERT_TRUE(journal->EndPost(*post, JournalOutcome::kShipped, Gbk("已发货"), 1201));
    }
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    const auto gift = journal->LatestGiftOrder(order);
    ASSERT_TRUE(gift);
    EXPECT_EQ(gift->state, GiftOrderState::kPlaced);
    EXPECT_EQ(gift->name, Gbk("张三"));
    EXPECT_EQ(gift->sentAt, 1000);
    EXPECT_EQ(gift->gift, Gbk("洗衣液"));
    EXPECT_TRUE(journal->HasPlacedGiftOrder(order));
    EXPECT_TRUE(journal->IsShipped(order));
    const auto post = journal->LastConsignment(order);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->outcome, JournalOutcome::kShipped);
    EXPECT_EQ(post->detail, Gbk("已发货"));
    EXPECT_EQ(Query(file, "SELECT mail_no FROM tracking"), "7300001");
    EXPECT_EQ(Query(file, "PRAGMA integrity_check"), "ok");
}

// Walks through the ways a placement can end. Cancelling removes the whole attempt from view, an
// unanswered one leaves its rows unknown, and settling then decides row by row.
TEST_F(JournalFile, PlacementsRefusedSettledAndUnknown) {
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    const auto refused = journal->BeginPlacement({Row("3561201987654321001")}, 10);
    ASSERT_TRUE(refused);
    ASSERT_TRUE(journal->CancelPlacement(*refused));
    EXPECT_FALSE(journal->LatestGiftOrder("3561201987654321001"));

    const auto lost =
        journal->BeginPlacement({Row("3561201987654321002"), Row("3561201987654321003")}, 20);
    ASSERT_TRUE(lost);
    // No answer came: both stay unknown, neither counts as placed.
    const auto unknown = journal->UnknownPlacements();
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_FALSE(journal->HasPlacedGiftOrder("3561201987654321002"));
    // An unknown row is still returned by LatestGiftOrder, though HasPlacedGiftOrder says no. A
    // caller who asks only the latter would miss an order that may have reached the member site.
    EXPECT_EQ(journal->LatestGiftOrder("3561201987654321002")->state, GiftOrderState::kUnknown);
    // The member site's list shows the first one landed and not the second.
    ASSERT_TRUE(journal->SettlePlacement(unknown[0].id, true, "GO-77"));
    // Settling uses the row's id because rows of one attempt can end differently. Found placed, a
    // row leaves the unknown list and keeps the member site's number; found missing, it is no
    // longer returned at all.
    ASSERT_TRUE(journal->SettlePlacement(unknown[1].id, false, ""));
    EXPECT_TRUE(journal->UnknownPlacements().empty());
    EXPECT_EQ(journal->LatestGiftOrder("3561201987654321002")->memberOrderNo, "GO-77");
    EXPECT_FALSE(journal->LatestGiftOrder("3561201987654321003"));
}

// Each price is chosen so that a row counted wrongly changes the total. Rows are sent at the
// limit, one second before it and after it, and end as placed, refused, unanswered or settled.
TEST_F(JournalFile, TodaysSpendCountsPlacedAndUnknownRowsInFen) {
    // 2026-12-15 00:00:00 in China (UTC+8): the day's start.
    constexpr std::int64_t kDayStart = 1797264000;
    const auto priced = [](std::string tradeId, std::string price) {
        GiftOrderEntry row = Row(std::move(tradeId));
        row.unitPrice = std::move(price);
        return row;
    };
    {
        auto journal = ShipmentJournal::Open(file).journal;
        ASSERT_TRUE(journal);
        // The day before, placed: not today's.
        const auto yesterday =
            journal->BeginPlacement({priced("3561201987654321001", "5.00")}, kDayStart - 1);
        // The `yesterday &&` keeps the dereference from running on an empty optional when
        // BeginPlacement failed; the same form is used for the attempts below.
        ASSERT_TRUE(yesterday && journal->ConfirmPlacement(*yesterday));
        // Placed at the day's first second, two rows.
        const auto placed = journal->BeginPlacement(
            {priced("3561201987654321002", "2.00"), priced("3561201987654321003", "2.00")},
            kDayStart);
        ASSERT_TRUE(placed && journal->ConfirmPlacement(*placed));
        // Refused by the member site: nothing spent.
        const auto refused =
            journal->BeginPlacement({priced("3561201987654321004", "9.00")}, kDayStart + 60);
        ASSERT_TRUE(refused && journal->CancelPlacement(*refused));
        // The answer was lost: counts until settled.
        ASSERT_TRUE(
            journal->BeginPlacement({priced("3561201987654321005", "0.29")}, kDayStart + 120));
        // Lost, then settled: one found placed, one found missing.
        ASSERT_TRUE(journal->BeginPlacement(
            {priced("3561201987654321006", "1.10"), priced("3561201987654321007", "1.10")},
            kDayStart + 180));
        const auto unknown = journal->UnknownPlacements();
        // Unknown are the 0.29 row and both 1.10 rows, in the order sent. The count and the trade
        // id at index 1 are asserted first because the settling below picks rows by index, and a
        // different order would settle the wrong ones.
        ASSERT_EQ(unknown.size(), 3u);
        ASSERT_EQ(unknown[1].tradeId, "3561201987654321006");
        ASSERT_TRUE(journal->SettlePlacement(unknown[1].id, true, "GO-78"));
        ASSERT_TRUE(journal->SettlePlacement(unknown[2].id, false, ""));

        // 200 + 200 + 29 + 110 = 539 fen: two placed rows, the unanswered one and the one found
        // placed. The 0.29 also guards the conversion, since 0.29 * 100 in floating point is just
        // under 29 and would be cut to 28.
        EXPECT_EQ(journal->SpentSince(kDayStart), 539);
        // One second earlier brings in the 5.00 row, 539 + 500 = 1039, so the start time itself is
        // included.
        EXPECT_EQ(journal->SpentSince(kDayStart - 1), 1039);
        // Starting at second 121 leaves out the 0.29 row sent at 120. Of the attempt at 180 only
        // the row found placed remains, which gives 110.
        EXPECT_EQ(journal->SpentSince(kDayStart + 121), 110);
    }
    // A restart reads the same spend from the file.
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->SpentSince(kDayStart), 539);
    // Seven rows were written before this point and five are left: the refused 9.00 and the 1.10
    // found missing are deleted from the table, not merely marked.
    EXPECT_EQ(Query(file, "SELECT group_concat(unit_price, '+') FROM gift_order"),
              "5.00+2.00+2.00+0.29+1.10");

    // A price that is no amount fails the read rather than counting as 0.
    ASSERT_TRUE(journal->BeginPlacement({priced("3561201987654321008", "2.005")}, kDayStart + 240));
    // The row is unconfirmed, but unknown rows count, so its price has to be read. Three decimals
    // are no amount in fen, and the whole sum is withheld although the other rows still add up to
    // 539; a partial sum would look like a smaller spend.
    EXPECT_EQ(journal->SpentSince(kDayStart), std::nullopt);
    EXPECT_EQ(journal->LastError(), Gbk("发货记录中的礼品单价无法识别（2.005）"));
    // Before that row was sent, the spend reads as before.
    EXPECT_EQ(journal->SpentSince(kDayStart + 241), 0);
}

// A post is unsettled when it went out and its result is missing or kUnknown. The entries below
// are added one after another to the same order, so each check sees the whole history up to that
// point.
TEST_F(JournalFile, UnsettledPostsUntilTheMarketplaceShowsTheOrderShipped) {
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    const std::string order = "3561201987654321004";
    // RecordUnsent writes a finished entry for something that was never posted, so there is
    // nothing whose result could be open.
    ASSERT_TRUE(journal->RecordUnsent(order, "ZTO", "1", JournalOutcome::kNotSent, "x", 1));
    EXPECT_FALSE(journal->HasUnsettledPost(order));
    // A post whose outcome never came (the program died during it).
    ASSERT_TRUE(journal->BeginPost(order, "ZTO", "1", 2));
    EXPECT_TRUE(journal->HasUnsettledPost(order));
    // The entry exists but its outcome is empty: BeginPost writes it before the request, and
    // EndPost, which would fill it in, was never called.
    EXPECT_FALSE(journal->LastConsignment(order)->outcome);
    // The earlier post is not ended itself. A later entry saying the order was found shipped is
    // enough to settle it, and to make IsShipped true.
    ASSERT_TRUE(journal->RecordUnsent(order, "ZTO", "1", JournalOutcome::kShippedChecked,
                                      Gbk("已发货（经核对）"), 3));
    EXPECT_FALSE(journal->HasUnsettledPost(order));
    EXPECT_TRUE(journal->IsShipped(order));
    // A refused post is settled: the marketplace said no.
    const std::string other = "3561201987654321005";
    const auto refused = journal->BeginPost(other, "ZTO", "2", 4);
    ASSERT_TRUE(journal->EndPost(*refused, JournalOutcome::kRefused, "no", 5));
    EXPECT_FALSE(journal->HasUnsettledPost(other));
    const auto lost = journal->BeginPost(other, "ZTO", "2", 6);
    ASSERT_TRUE(journal->EndPost(*lost, JournalOutcome::kUnknown, "?", 7));
    // The refusal recorded earlier does not cover the newer post: a lost answer opens the question
    // again for the same order.
    EXPECT_TRUE(journal->HasUnsettledPost(other));
}

// The automatic rounds look back to the oldest order not yet shipped: one
// refused or without any attempt still counts; shipped, found shipped or gone
// from the waiting orders does not; nor a typed recipient, nor one too old.
TEST_F(JournalFile, OldestUnshippedOrderAndTheRounds) {
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    // ASSERT_TRUE returns from the function it stands in, so this lambda has to return void, and a
    // failure inside it ends only the lambda, not the test.
    const auto placed = [&](const std::string& tradeId, std::int64_t at) {
        const auto attempt = journal->BeginPlacement({Row(tradeId)}, at);
        ASSERT_TRUE(attempt);
        ASSERT_TRUE(journal->ConfirmPlacement(*attempt));
    };
    placed("3561201987654321001", 100);  // too old for the look-back
    placed("", 200);                     // typed recipient
    placed("3561201987654321002", 300);  // shipped
    placed("3561201987654321003", 400);  // found shipped later
    placed("3561201987654321004", 500);  // no longer awaits shipment
    placed("3561201987654321005", 600);  // refused
    placed("3561201987654321006", 700);  // no attempt yet
    const auto post = journal->BeginPost("3561201987654321002", "ZTO", "1", 301);
    ASSERT_TRUE(journal->EndPost(*post, JournalOutcome::kShipped, "", 302));
    ASSERT_TRUE(journal->RecordUnsent("3561201987654321003", "ZTO", "2",
                                      JournalOutcome::kShippedChecked, "", 401));
    ASSERT_TRUE(journal->RecordUnsent("3561201987654321004", "ZTO", "3",
                                      JournalOutcome::kNotAwaiting, "", 501));
    const auto refused = journal->BeginPost("3561201987654321005", "ZTO", "4", 601);
    ASSERT_TRUE(journal->EndPost(*refused, JournalOutcome::kRefused, "", 602));
    // From 150 on, the order at 100 is out of range and the one at 200 has no trade id; 300, 400
    // and 500 are shipped, found shipped and no longer waiting. The refused order at 600 is the
    // oldest left. From 650 on only the one at 700 remains, and from 800 on there is none.
    EXPECT_EQ(journal->OldestUnshippedSince(150), std::optional<std::int64_t>(600));
    EXPECT_EQ(journal->OldestUnshippedSince(650), std::optional<std::int64_t>(700));
    EXPECT_EQ(journal->OldestUnshippedSince(800), std::nullopt);

    ASSERT_TRUE(journal->RecordRound(1000, 1010, 12, 1, Gbk("店铺登陆已过期")));
    journal.reset();
    // The note is compared as hex because it is GBK bytes: seven characters, two bytes each, give
    // the 28 hex digits below.
    EXPECT_EQ(Query(file,
                    "SELECT started_at || ',' || ended_at || ',' || shipped || ',' || "
                    "failed || ',' || hex(note) FROM sync_round"),
              "1000,1010,12,1,B5EAC6CCB5C7C2BDD2D1B9FDC6DA");
}

// A file of the first version (no rounds table) opens, keeps its entries and
// gains the rounds.
TEST_F(JournalFile, FirstVersionFileIsBroughtUpToDate) {
    ASSERT_TRUE(WriteOldFile(file, 1,
                             "INSERT INTO tracking VALUES('356120198765432100', 'ZTO', "
                             "'7300001', 1);"));
    // Opening is what upgrades the file; the journal has no separate step for it. The tracking row
    // was written under the old schema and must survive.
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    EXPECT_EQ(Query(file, "PRAGMA user_version"), "3");
    EXPECT_EQ(Query(file, "SELECT mail_no FROM tracking"), "7300001");
    // Version 1 has no sync_round, so this entry can only be written if that table was added. The
    // next line does the same for the tables of the automatic rounds; empty arguments are enough
    // for that.
    EXPECT_TRUE(journal->RecordRound(1, 2, 0, 0, ""));
    EXPECT_TRUE(journal->RecordAutoRound({}, {}));
}

// A file of the second version keeps every entry; the old entries have no
// shop, the new ones carry the one set on the journal; 全自动's tables are
// there.
TEST_F(JournalFile, SecondVersionFileKeepsItsEntriesAndGainsTheShop) {
    // The rows are given in raw column order. The state 1 in gift_order and the outcome 1 in
    // consignment are stored numbers that the checks below expect to read as placed and shipped,
    // so the enums' values belong to the file format and must not be renumbered.
    ASSERT_TRUE(WriteOldFile(
        file, 2,
        "INSERT INTO placement_attempt VALUES(1, 1000);"
        "INSERT INTO gift_order VALUES(1, 1, '3561201987654321001', 'r', 'n', '13912345678', "
        "'g', 's', '2.00', 1, 'GO-1');"
        "INSERT INTO tracking VALUES('3561201987654321001', 'ZTO', '7300001', 1100);"
        "INSERT INTO consignment VALUES(1, '3561201987654321001', 'ZTO', '7300001', 1, 1200, "
        "1, 'ok', 1201);"
        "INSERT INTO sync_round VALUES(1, 1300, 1310, 1, 0, 'plain');"));
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    EXPECT_EQ(Query(file, "PRAGMA user_version"), "3");
    const auto gift = journal->LatestGiftOrder("3561201987654321001");
    ASSERT_TRUE(gift);
    EXPECT_EQ(gift->memberOrderNo, "GO-1");
    EXPECT_EQ(gift->sentAt, 1000);
    EXPECT_TRUE(journal->IsShipped("3561201987654321001"));
    // The old row's price "2.00" is read as 200 fen, so spending recorded before the upgrade still
    // counts.
    EXPECT_EQ(journal->SpentSince(0), 200);
    EXPECT_EQ(Query(file, "SELECT note || ',' || shipped FROM sync_round"), "plain,1");

    // The name applies to entries written from here on. It is set once on the journal rather than
    // passed with each call, and the entries already in the file stay without one.
    journal->SetShopName(Gbk("小店"));
    const auto attempt = journal->BeginPlacement({Row("3561201987654321002")}, 2000);
    ASSERT_TRUE(attempt);
    ASSERT_TRUE(journal->ConfirmPlacement(*attempt));
    ASSERT_TRUE(journal->RecordUnsent("3561201987654321002", "ZTO", "7300002",
                                      JournalOutcome::kNotSent, "", 2100));
    ASSERT_TRUE(journal->BeginPost("3561201987654321002", "ZTO", "7300002", 2200));
    ASSERT_TRUE(journal->RecordRound(2300, 2310, 0, 0, ""));
    journal.reset();
    // GBK 小店 is D0A1 B5EA.
    const struct {
        const char* table;
        std::string shops;
    } tables[] = {
        {"gift_order", ",D0A1B5EA"},
        {"consignment", ",D0A1B5EA,D0A1B5EA"},
        {"sync_round", ",D0A1B5EA"},
    };
    for (const auto& each : tables) {
        SCOPED_TRACE(each.table);
        // The inner SELECT puts the rows in the order they were written, so that the old row comes
        // first in the joined text.
        EXPECT_EQ(Query(file, ("SELECT group_concat(hex(shop), ',') FROM (SELECT shop FROM " +
                               std::string(each.table) + " ORDER BY rowid)")
                                  .c_str()),
                  each.shops);
    }
    // AND binds tighter than OR, so the type test goes with the LIKE. It is needed there: SQLite
    // names its own indexes sqlite_autoindex_..., which the pattern would match as well.
    EXPECT_EQ(Query(file,
                    "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_schema WHERE "
                    "type = 'table' AND name LIKE '%auto%' OR name = 'dismissed_order' "
                    "ORDER BY name)"),
              "auto_decision,auto_event,auto_round,dismissed_order");
    EXPECT_EQ(Query(file, "PRAGMA integrity_check"), "ok");
}

TEST_F(JournalFile, OutsideTextIsStoredAsItIs) {
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    const std::string order = "3561201987654321006";
    // The quote would end a string literal if the text were pasted into the SQL, and the last two
    // bytes are not valid UTF-8. Both have to come back byte for byte, and the count below shows
    // that the table is still there with one row.
    const std::string hostile = "x'); DROP TABLE consignment; --\xD6\xD0";
    ASSERT_TRUE(journal->RecordUnsent(order, "ZTO", "1", JournalOutcome::kRefused, hostile, 1));
    EXPECT_EQ(journal->LastConsignment(order)->detail, hostile);
    EXPECT_EQ(Query(file, "SELECT count(*) FROM consignment"), "1");
}

TEST_F(JournalFile, DamagedFileIsMovedAsideAndANewOneStarted) {
    fs::create_directories(file.parent_path());
    // These bytes lack the header of an SQLite file, so opening cannot take them for a database.
    // The temporary stream is closed at the end of the statement, which puts all 8192 bytes on
    // disk before Open runs.
    std::ofstream(file, std::ios::binary) << std::string(8192, '\x5A');
    auto opening = ShipmentJournal::Open(file);
    ASSERT_TRUE(opening.journal);
    std::vector<fs::path> broken;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        // The rest of the name is not fixed, so the file is looked for by its prefix. Exactly one
        // must be found: none would mean the old data was dropped.
        if (entry.path().filename().string().starts_with("journal.db.broken-"))
            broken.push_back(entry.path());
    }
    ASSERT_EQ(broken.size(), 1u);
    // The unchanged size shows that the damaged file was renamed, not emptied or rebuilt, so
    // something can still be recovered from it.
    EXPECT_EQ(fs::file_size(broken[0]), 8192u);
    EXPECT_EQ(opening.notice, Gbk("发货记录文件已损坏，已改名保存为 ") +
                                  broken[0].filename().string() + Gbk("，并新建了发货记录。"));
    EXPECT_TRUE(opening.journal->RecordTracking("356120198765432100", "ZTO", "1", 1));
    EXPECT_EQ(Query(file, "PRAGMA integrity_check"), "ok");
}

// The cases share one path, so the second and third first clear away what the one before left. The
// notice differs only in the reason between prefix and suffix, which are joined as UTF-8 and
// converted together.
TEST_F(JournalFile, UnusableJournalsSayWhy) {
    const std::string prefix = "发货记录无法使用（";
    const std::string suffix = "），下单和发货前无法记录，将不会执行。";
    {
        SCOPED_TRACE("a file of a newer program");
        // The journal is a temporary and closed by the end of this line, leaving a finished file
        // of version 3 that plain SQLite can then mark as version 7.
        ASSERT_TRUE(ShipmentJournal::Open(file).journal);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA user_version=7", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const auto opening = ShipmentJournal::Open(file);
        EXPECT_FALSE(opening.journal);
        EXPECT_EQ(opening.notice, Gbk(prefix + "由更新版本的程序建立" + suffix));
    }
    {
        SCOPED_TRACE("a directory where the file should be");
        fs::remove_all(file.parent_path());
        // Creates a directory named journal.db itself, not just its parent. The user is told of a
        // lack of write permission.
        fs::create_directories(file);
        const auto opening = ShipmentJournal::Open(file);
        EXPECT_FALSE(opening.journal);
        EXPECT_EQ(opening.notice, Gbk(prefix + "没有写入权限" + suffix));
    }
    {
        SCOPED_TRACE("a link in the file's place");
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        // The link's target does not exist. Following the link would create it, so the last check
        // of this block proves that Open refused before touching anything behind the link.
        fs::create_symlink(directory / "elsewhere.db", file);
        const auto opening = ShipmentJournal::Open(file);
        EXPECT_FALSE(opening.journal);
        EXPECT_EQ(opening.notice, Gbk(prefix + "文件位置被链接占用" + suffix));
        EXPECT_FALSE(fs::exists(directory / "elsewhere.db"));
    }
}

TEST_F(JournalFile, AnotherProgramsLockRefusesTheEntry) {
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // In WAL mode this takes the write lock but still lets others read, so it is the journal's
    // writing that gets refused.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The result is empty, so the caller has no entry id and must not send the post: nothing would
    // be left to show that it went out.
    EXPECT_FALSE(journal->BeginPost("3561201987654321007", "ZTO", "1", 1));
    EXPECT_EQ(journal->LastError(), Gbk("发货记录无法写入（文件被其他程序占用）"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same journal object works again once the lock is gone; a refused entry does not require
    // reopening.
    EXPECT_TRUE(journal->BeginPost("3561201987654321007", "ZTO", "1", 2));
}

TEST_F(JournalFile, FullAndReadOnlyDisks) {
    if (!MountSmallDisk(256)) GTEST_SKIP() << "no tmpfs can be mounted here";
    auto journal = ShipmentJournal::Open(file).journal;
    ASSERT_TRUE(journal);
    {
        SCOPED_TRACE("full disk");
        const fs::path filler = directory / "filler";
        {
            std::ofstream fill(filler, std::ios::binary);
            const std::string block(4096, 'x');
            // The flush after each block matters: without it the stream could hold data in its
            // buffer and the disk would not yet be full when the loop ends.
            while (fill.write(block.data(), block.size()) && fill.flush()) {
            }
        }
        // The long text makes sure the entry needs new space; a short one might still fit into
        // room the journal's files already have.
        std::string longText(64 * 1024, 'y');
        EXPECT_FALSE(journal->RecordUnsent("3561201987654321008", "ZTO", "1",
                                           JournalOutcome::kRefused, longText, 1));
        EXPECT_EQ(journal->LastError(), Gbk("发货记录无法写入（磁盘已满）"));
        fs::remove(filler);
        // With the filler gone the same entry goes through on the same journal, so the failed
        // write left no open transaction behind.
        EXPECT_TRUE(journal->RecordUnsent("3561201987654321008", "ZTO", "1",
                                          JournalOutcome::kRefused, longText, 2));
    }
    // A remount to read-only is refused while a file on the disk is open for writing, so the
    // journal has to be closed first.
    journal.reset();
    {
        SCOPED_TRACE("read-only disk");
        ASSERT_EQ(mount("tmpfs", directory.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
        const auto opening = ShipmentJournal::Open(file);
        EXPECT_FALSE(opening.journal);
        EXPECT_EQ(opening.notice,
                  Gbk("发货记录无法使用（没有写入权限），下单和发货前无法记录，将不会执行。"));
    }
}

// A journal opened on a disk with no room left: a new file, a file whose
// write-ahead log must be made anew, and a first-version file to bring up to
// date. Each says the disk is full, not that reading or writing went wrong.
TEST_F(JournalFile, OpeningOnAFullDiskSaysSo) {
    enum class Before { kNothing, kClosedJournal, kFirstVersionFile };
    const struct {
        const char* name;
        Before before;
    } cases[] = {
        {"new file", Before::kNothing},
        {"existing file, no write-ahead log yet", Before::kClosedJournal},
        {"first-version file to bring up to date", Before::kFirstVersionFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty disk. The one from the case before is unmounted first, because
        // remove_all cannot remove a mount point, and the flag is cleared so that it matches until
        // the next mount.
        if (mounted) {
            ASSERT_EQ(umount2(directory.c_str(), MNT_DETACH), 0);
            mounted = false;
        }
        fs::remove_all(directory);
        fs::create_directories(directory);
        if (!MountSmallDisk(256)) GTEST_SKIP() << "no tmpfs can be mounted here";
        if (c.before != Before::kNothing) {
            // Opening and closing at once leaves a complete file of the current version, and its
            // directory, while there is still room.
            ASSERT_TRUE(ShipmentJournal::Open(file).journal);
            if (c.before == Before::kFirstVersionFile) {
                // For the upgrade case the current file gives way to one of version 1 with no
                // rows; the directory made by Open stays in use.
                fs::remove(file);
                ASSERT_TRUE(WriteOldFile(file, 1, ""));
            }
            // Both cases with a file depend on this: the log has to be missing, so that opening
            // must create it on the full disk.
            ASSERT_FALSE(fs::exists(file.string() + "-wal"));
        } else {
            // The directory is made before the disk fills up, so that the failure comes from the
            // journal file and not from creating its parent.
            fs::create_directories(file.parent_path());
        }
        {
            std::ofstream fill(directory / "filler", std::ios::binary);
            const std::string block(1024, 'x');
            while (fill.write(block.data(), block.size()) && fill.flush()) {
            }
        }
        const auto opening = ShipmentJournal::Open(file);
        EXPECT_FALSE(opening.journal);
        EXPECT_EQ(opening.notice,
                  Gbk("发货记录无法使用（磁盘已满），下单和发货前无法记录，将不会执行。"));
    }
}

// An order number is 12 to 20 characters, all digits, with nothing trimmed. The table takes both
// sides of each limit, 11 and 12, 20 and 21, and adds two letters O in place of zeros, a leading
// space and an empty field.
TEST(MarketOrderNumber, OnlyLongDigitRunsAreOrderNumbers) {
    const struct {
        const char* field;
        bool order;
    } cases[] = {
        {"3561201987654321001", true},   // 19 digits, as the marketplace writes them
        {"123456789012", true},          // 12: the shortest
        {"12345678901234567890", true},  // 20: the longest
        {"310000", false},               // a typed line's postcode
        {"12345678901", false},          // 11 digits: a phone number, not an order
        {"123456789012345678901", false},
        {"3561201987654321OO1", false},
        {" 3561201987654321001", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The loop goes on after a failure, so the field is added to the message to tell which
        // entry it was.
        EXPECT_EQ(IsMarketOrderNumber(c.field), c.order) << c.field;
    }
}

}  // namespace
}  // namespace tovanu
