// The shipment journal at the size of a busy shop's years.
//
// A journal of 1,000,000 orders (each a placed gift order, a tracking number
// and one shipped consignment, one order every 31.5 s over a year) is built
// once per run under the build directory's bench-journal/ (or
// $TOVANU_BENCH_DIR), then read:
//   BM_JournalLookup/<which>: one of the four per-order questions the batch
//     window asks (LatestGiftOrder, HasPlacedGiftOrder, IsShipped,
//     LastConsignment) for a scattered order. Counter bytes_per_order: the
//     file's size (WAL checkpointed) over the orders.
//   BM_RecordsFind/<index>/<days>: JournalRecords::Find over <days> days in
//     the middle of the year (about 2,740 orders a day), without (0) and with
//     (1) the two time indexes below; BM_RecordsFindSearch the same with an
//     order-number search; BM_RecordsCountByDay the day counts.
// The time indexes the records queries use (the schema makes them; the
// benchmark drops them for its "without" runs):
//   CREATE INDEX placement_attempt_sent ON placement_attempt(sent_at);
//   CREATE INDEX consignment_started ON consignment(started_at);
// BM_JournalPostPair: one consignment's two committed entries (BeginPost,
// then EndPost), each its own transaction with synchronous=FULL, in a fresh
// journal on the same disk: wall time per pair.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "data/Charset.h"
#include "journal/JournalRecords.h"
#include "journal/ShipmentJournal.h"
#include "journal/SqliteDatabase.h"
#include "journal/SqliteStatement.h"

namespace {

namespace fs = std::filesystem;
using tovanu::JournalRecords;
using tovanu::ShipmentJournal;
using tovanu::SqliteDatabase;
using tovanu::SqliteStatement;

constexpr std::int64_t kOrders = 1000000;
constexpr std::int64_t kStart = 1704038400;  // 2024-01-01 00:00 in China
constexpr std::int64_t kSpacing = 31;        // seconds between orders (~a year)
constexpr std::int64_t kDay = 86400;

fs::path BenchDirectory() {
    if (const char* dir = std::getenv("TOVANU_BENCH_DIR")) return dir;
    return fs::current_path() / "bench-journal";
}

std::string TradeId(std::int64_t i) {
    char text[24];
    std::snprintf(text, sizeof text, "356%016lld", static_cast<long long>(i));
    return text;
}

std::string MailNo(std::int64_t i) {
    return "7300" + std::to_string(1000000 + i);
}

// Writes the orders straight into the journal's tables, in one transaction
// on a second connection: the same rows the journal's own calls write
// (BeginPlacement + ConfirmPlacement, RecordTracking, BeginPost + EndPost),
// without a durable commit for each.
bool Fill(const fs::path& file) {
    SqliteDatabase db;
    if (db.Open(file) != SQLITE_OK) return false;
    if (db.Execute("PRAGMA synchronous=OFF; BEGIN") != SQLITE_OK) return false;
    SqliteStatement attempt(db, "INSERT INTO placement_attempt(id, sent_at) VALUES (?1, ?2)");
    SqliteStatement gift(db,
                         "INSERT INTO gift_order(attempt_id, trade_id, recipient, name, phone, "
                         "gift, sender, unit_price, state) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                         "?8, 1)");
    SqliteStatement tracking(
        db, "INSERT INTO tracking(trade_id, courier, mail_no, seen_at) VALUES (?1, ?2, ?3, ?4)");
    SqliteStatement post(db,
                         "INSERT INTO consignment(trade_id, courier, mail_no, posted, "
                         "started_at, outcome, detail, ended_at) VALUES (?1, ?2, ?3, 1, ?4, 1, "
                         "?5, ?6)");
    const std::string name = tovanu::charset::Gbk("张三");
    const std::string address =
        tovanu::charset::Gbk(",13912345678,浙江省 杭州市 西湖区 文三路1号,");
    const std::string giftName = tovanu::charset::Gbk("洗衣液");
    const std::string sender = tovanu::charset::Gbk("义乌仓");
    const std::string shipped = tovanu::charset::Gbk("已发货");
    for (std::int64_t i = 0; i < kOrders; ++i) {
        const std::string trade = TradeId(i);
        const std::string mail = MailNo(i);
        const std::int64_t at = kStart + i * kSpacing;
        attempt.Reset();
        attempt.Bind(1, i + 1).Bind(2, at);
        gift.Reset();
        gift.Bind(1, i + 1)
            .Bind(2, trade)
            .Bind(3, name + address + trade)
            .Bind(4, name)
            .Bind(5, std::string("13912345678"))
            .Bind(6, giftName)
            .Bind(7, sender)
            .Bind(8, std::string("2.00"));
        tracking.Reset();
        tracking.Bind(1, trade).Bind(2, std::string("ZTO")).Bind(3, mail).Bind(4, at + 600);
        post.Reset();
        post.Bind(1, trade)
            .Bind(2, std::string("ZTO"))
            .Bind(3, mail)
            .Bind(4, at + 1200)
            .Bind(5, shipped)
            .Bind(6, at + 1205);
        if (attempt.Step() != SQLITE_DONE || gift.Step() != SQLITE_DONE ||
            tracking.Step() != SQLITE_DONE || post.Step() != SQLITE_DONE) {
            return false;
        }
    }
    return db.Execute("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);") == SQLITE_OK;
}

// The one big journal of the run.
class BigJournal {
public:
    static BigJournal& Get() {
        static BigJournal journal;
        return journal;
    }
    ShipmentJournal* Journal() { return journal_.get(); }
    const std::string& Error() const { return error_; }
    double BytesPerOrder() const { return bytesPerOrder_; }

    // Creates or drops the two time indexes.
    bool SetTimeIndexes(bool present) {
        if (present == indexed_) return true;
        SqliteDatabase db;
        if (db.Open(file_) != SQLITE_OK) return false;
        const int code =
            present
                ? db.Execute(
                      "CREATE INDEX placement_attempt_sent ON placement_attempt(sent_at);"
                      "CREATE INDEX consignment_started ON consignment(started_at);")
                : db.Execute("DROP INDEX placement_attempt_sent; DROP INDEX consignment_started;");
        if (code != SQLITE_OK) return false;
        indexed_ = present;
        return true;
    }

    ~BigJournal() {
        journal_.reset();
        std::error_code error;
        fs::remove_all(directory_, error);
    }

private:
    BigJournal() {
        directory_ = BenchDirectory() / ("big-" + std::to_string(::getpid()));
        fs::remove_all(directory_);
        file_ = directory_ / "journal.db";
        {
            auto opening = ShipmentJournal::Open(file_);
            if (!opening.journal) {
                error_ = "cannot create the journal";
                return;
            }
        }
        if (!Fill(file_)) {
            error_ = "cannot fill the journal";
            return;
        }
        std::error_code sizeError;
        bytesPerOrder_ = static_cast<double>(fs::file_size(file_, sizeError)) / kOrders;
        journal_ = ShipmentJournal::Open(file_).journal;
        if (!journal_) {
            error_ = "cannot reopen the journal";
            return;
        }
        // The rows read back through the journal's own calls.
        const std::string probe = TradeId(123456);
        const auto gift = journal_->LatestGiftOrder(probe);
        const auto post = journal_->LastConsignment(probe);
        if (!gift || gift->sentAt != kStart + 123456 * kSpacing ||
            !journal_->HasPlacedGiftOrder(probe) || !journal_->IsShipped(probe) || !post ||
            post->mailNo != MailNo(123456)) {
            error_ = "the journal does not read back as written";
            journal_.reset();
        }
    }

    fs::path directory_, file_;
    std::unique_ptr<ShipmentJournal> journal_;
    std::string error_;
    double bytesPerOrder_ = 0;
    bool indexed_ = true;  // the schema makes them
};

ShipmentJournal* BigOrSkip(benchmark::State& state) {
    ShipmentJournal* journal = BigJournal::Get().Journal();
    if (journal == nullptr) state.SkipWithError(BigJournal::Get().Error().c_str());
    return journal;
}

// Scattered order numbers: a full-period step through the orders.
struct Scatter {
    std::int64_t next = 0;
    std::string Take() {
        next = (next + 387403) % kOrders;
        return TradeId(next);
    }
};

void BM_JournalLookup(benchmark::State& state) {
    ShipmentJournal* journal = BigOrSkip(state);
    if (journal == nullptr) return;
    Scatter scatter;
    std::int64_t found = 0;
    for (auto _ : state) {
        const std::string trade = scatter.Take();
        switch (state.range(0)) {
            case 0:
                found += journal->LatestGiftOrder(trade).has_value();
                break;
            case 1:
                found += journal->HasPlacedGiftOrder(trade);
                break;
            case 2:
                found += journal->IsShipped(trade);
                break;
            case 3:
                found += journal->LastConsignment(trade).has_value();
                break;
            default:
                found += journal->LastConsignment(trade).has_value();
                break;
        }
    }
    if (found != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("not found");
    static const char* const kNames[] = {"LatestGiftOrder", "HasPlacedGiftOrder", "IsShipped",
                                         "LastConsignment"};
    state.SetLabel(kNames[state.range(0)]);
    state.counters["bytes_per_order"] = BigJournal::Get().BytesPerOrder();
}
BENCHMARK(BM_JournalLookup)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// [from, from + days) in the middle of the year.
std::int64_t MidYear() {
    return kStart + 180 * kDay;
}

void RecordsFind(benchmark::State& state, const std::string& search) {
    ShipmentJournal* journal = BigOrSkip(state);
    if (journal == nullptr) return;
    if (!BigJournal::Get().SetTimeIndexes(state.range(0) != 0)) {
        state.SkipWithError("cannot change the indexes");
        return;
    }
    const JournalRecords records(*journal);
    const std::int64_t days = state.range(1);
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto list = records.Find(MidYear(), MidYear() + days * kDay, search);
        if (!list) {
            state.SkipWithError("query failed");
            return;
        }
        rows = list->rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_RecordsFind(benchmark::State& state) {
    RecordsFind(state, "");
}
BENCHMARK(BM_RecordsFind)
    ->ArgsProduct({{0, 1}, {1, 7}})
    ->ArgNames({"index", "days"})
    ->Unit(benchmark::kMillisecond);

void BM_RecordsFindSearch(benchmark::State& state) {
    // One order of the range by a part of its number.
    RecordsFind(state, TradeId((180 * kDay) / kSpacing + 5).substr(9));
}
BENCHMARK(BM_RecordsFindSearch)
    ->ArgsProduct({{0, 1}, {7}})
    ->ArgNames({"index", "days"})
    ->Unit(benchmark::kMillisecond);

void BM_RecordsCountByDay(benchmark::State& state) {
    ShipmentJournal* journal = BigOrSkip(state);
    if (journal == nullptr) return;
    if (!BigJournal::Get().SetTimeIndexes(state.range(0) != 0)) {
        state.SkipWithError("cannot change the indexes");
        return;
    }
    const JournalRecords records(*journal);
    for (auto _ : state) {
        const auto days = records.CountByDay(MidYear(), MidYear() + 7 * kDay);
        if (!days || days->empty()) {
            state.SkipWithError("query failed");
            return;
        }
    }
}
BENCHMARK(BM_RecordsCountByDay)
    ->ArgsProduct({{0, 1}})
    ->ArgNames({"index"})
    ->Unit(benchmark::kMillisecond);

void BM_JournalPostPair(benchmark::State& state) {
    const fs::path directory = BenchDirectory() / ("posts-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    auto journal = ShipmentJournal::Open(directory / "journal.db").journal;
    if (!journal) {
        state.SkipWithError("cannot create the journal");
        return;
    }
    const std::string shipped = tovanu::charset::Gbk("已发货");
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::string trade = TradeId(i);
        const auto id = journal->BeginPost(trade, "ZTO", MailNo(i), kStart + i);
        if (!id || !journal->EndPost(*id, tovanu::JournalOutcome::kShipped, shipped, kStart + i)) {
            state.SkipWithError("cannot write");
            break;
        }
        ++i;
    }
    journal.reset();
    fs::remove_all(directory);
}
BENCHMARK(BM_JournalPostPair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
