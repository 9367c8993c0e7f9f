// Reading the shipment journal back for the seller: what happened to each
// marketplace order in a time range, how many orders each day saw placed,
// shipped, failed, left unknown or held by a lapsed login, and 全自动's rounds
// with the decision for each of their rows. Read-only; texts are GBK, times
// seconds since the Unix epoch, days local.
//
// The search text only ever reaches SQLite as a bound parameter, and it is
// matched as bytes (instr over BLOBs): SQLite's LIKE folds the case of ASCII
// bytes and reads malformed UTF-8 as U+FFFD, so under LIKE two different GBK
// characters can match each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/JournalEntries.h"

namespace tovanu {

class ShipmentJournal;

class JournalRecords {
public:
    // The most rows one query returns.
    static constexpr std::size_t kRowCap = 10000;
    static constexpr int kColumnCount = 9;

    // One marketplace order: its latest gift order, its tracking number and
    // its last consignment attempt.
    struct Row {
        std::string tradeId;
        bool hasGiftOrder = false;
        std::string recipient, gift;
        std::int64_t sentAt = 0;
        GiftOrderState giftState = GiftOrderState::kUnknown;
        // The tracking number recorded for the order, else the one of its last
        // consignment attempt.
        std::string courier, mailNo;
        bool hasConsignment = false;
        bool posted = false;
        std::optional<JournalOutcome> outcome;
        std::string outcomeText;     // the text the batch window's row showed
        std::int64_t outcomeAt = 0;  // when the attempt ended (or began, when it never did)
    };
    struct RowList {
        std::vector<Row> rows;  // newest first
        bool more = false;      // more rows matched than the cap let through
    };
    struct DayCount {
        std::string day;  // "2024-05-01", local
        int ordered = 0;  // gift orders placed (typed recipients too)
        // Orders whose last consignment attempt of the day ended so, grouped
        // by ResultGroup (an order no longer awaiting shipment is in none).
        int shipped = 0;
        int failed = 0;
        int unknown = 0;
        int lapsed = 0;
    };

    explicit JournalRecords(const ShipmentJournal& journal) : journal_(journal) {}

    // The orders with a gift order sent or a consignment attempt begun in
    // [from, to), whose order number or tracking number contains `search`
    // (all of them when it is empty). Ordered by their latest such event,
    // newest first; at most `cap` rows. None when the file cannot be read.
    std::optional<RowList> Find(std::int64_t from, std::int64_t to, std::string_view search,
                                std::size_t cap = kRowCap) const;
    // The counts of each local day in [from, to) with anything to count,
    // oldest day first. None when the file cannot be read.
    std::optional<std::vector<DayCount>> CountByDay(std::int64_t from, std::int64_t to) const;

    // 全自动's rounds that started in [from, to) and decided a row whose
    // order number contains `search` (all of them when it is empty), newest
    // first, at most `cap`.
    struct RoundList {
        std::vector<AutoRoundEntry> rounds;
        bool more = false;  // more rounds matched than the cap let through
    };
    std::optional<RoundList> FindRounds(std::int64_t from, std::int64_t to, std::string_view search,
                                        std::size_t cap = kRowCap) const;
    // The decisions of one round, in its rows' order.
    std::optional<std::vector<AutoDecisionEntry>> Decisions(std::int64_t roundId) const;

    // Why the last query failed (GBK, for the seller).
    const std::string& LastError() const { return lastError_; }

    // The list's captions: 商家订单号, 收货信息, 礼品, 下单时间, 下单状态, 快递,
    // 快递单号, 发货结果, 发货时间.
    static std::vector<std::string> Captions();
    // A row as the list shows it, one GBK text per caption.
    static std::vector<std::string> Cells(const Row& row);
    // The round list's captions: 开始时间, 店铺, 新单, 下单, 金额（元）, 结果未知,
    // 待处理, 本轮情况; and a round as it shows.
    static std::vector<std::string> RoundCaptions();
    static std::vector<std::string> RoundCells(const AutoRoundEntry& round);
    // The decision list's captions: 商家订单号, 处理, 原因, 收货信息; and a
    // decision as it shows (处理: 已下单, 待处理 or 已忽略).
    static std::vector<std::string> DecisionCaptions();
    static std::vector<std::string> DecisionCells(const AutoDecisionEntry& decision);
    // "2024-05-01 08:05:03", local; "" for 0.
    static std::string TimeText(std::int64_t at);

private:
    bool Fail(int code) const;

    const ShipmentJournal& journal_;
    mutable std::string lastError_;
};

}  // namespace tovanu
