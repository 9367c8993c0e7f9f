/*
 * Reads the shipment journal back for display: a list of orders with their latest gift order and
 * consignment, counts per day, and the automatic rounds with their decisions. The reading methods
 * run one or two SQL queries on the journal's database, step through the rows into plain structs,
 * and return nullopt with an error text left in lastError_ when SQLite stops on an error. The
 * static methods then turn those structs into GBK table captions and cells, needing no database.
 * Times stay epoch seconds until they are formatted, and days and displayed times both use local
 * time.
 */
#include "journal/JournalRecords.h"

#include <sqlite3.h>

#include <ctime>
#include <map>

#include "data/Charset.h"
#include "data/YuanAmount.h"
#include "journal/ResultGroup.h"
#include "journal/ShipmentJournal.h"
#include "journal/SqliteStatement.h"

namespace tovanu {

namespace {

// ?1 from, ?2 to, ?3 search text ("" for all), ?4 row limit.
constexpr std::string_view kFindRows = R"sql(
WITH hit(trade_id) AS (
    SELECT g.trade_id FROM placement_attempt a JOIN gift_order g ON g.attempt_id = a.id
     WHERE a.sent_at >= ?1 AND a.sent_at < ?2 AND g.trade_id <> ''
    UNION
    SELECT trade_id FROM consignment WHERE started_at >= ?1 AND started_at < ?2
)
SELECT h.trade_id, g.id, g.recipient, g.gift, a.sent_at, g.state,
       t.courier, t.mail_no, c.id, c.courier, c.mail_no, c.posted, c.outcome, c.detail,
       coalesce(c.ended_at, c.started_at)
  FROM hit h
  LEFT JOIN gift_order g ON g.id = (SELECT max(id) FROM gift_order WHERE trade_id = h.trade_id)
  LEFT JOIN placement_attempt a ON a.id = g.attempt_id
  LEFT JOIN tracking t ON t.trade_id = h.trade_id
  LEFT JOIN consignment c ON c.id = (SELECT max(id) FROM consignment WHERE trade_id = h.trade_id)
 WHERE ?3 = ''
    OR instr(CAST(h.trade_id AS BLOB), CAST(?3 AS BLOB)) > 0
    OR instr(CAST(t.mail_no AS BLOB), CAST(?3 AS BLOB)) > 0
    OR instr(CAST(c.mail_no AS BLOB), CAST(?3 AS BLOB)) > 0
 ORDER BY max(coalesce(a.sent_at, 0), coalesce(c.started_at, 0)) DESC, h.trade_id DESC
 LIMIT ?4
)sql";

// ?1 from, ?2 to, ?3 placed state. "+g.state" keeps SQLite off the state
// index, which holds nearly every row under one value.
constexpr std::string_view kCountOrdered = R"sql(
SELECT date(a.sent_at, 'unixepoch', 'localtime') AS day, count(*)
  FROM placement_attempt a JOIN gift_order g ON g.attempt_id = a.id
 WHERE a.sent_at >= ?1 AND a.sent_at < ?2 AND +g.state = ?3
 GROUP BY day
)sql";

// Each order's last attempt of each day (SQLite takes the bare columns from
// the row of max(id)); the groups are counted by ResultGroup's rule.
// ?1 from, ?2 to.
constexpr std::string_view kLastAttempts = R"sql(
SELECT date(started_at, 'unixepoch', 'localtime') AS day, outcome, posted, max(id)
  FROM consignment WHERE started_at >= ?1 AND started_at < ?2
 GROUP BY trade_id, day
)sql";

// What an attempt's result column says when its row left no text.
std::string OutcomeText(const JournalRecords::Row& row) {
    // The text stored with the attempt wins, so the fixed texts below serve only rows that have
    // none.
    if (!row.outcomeText.empty()) return row.outcomeText;
    // Without a recorded outcome, a posted attempt may have reached the marketplace and is shown
    // as unknown; one that was not posted gives an empty cell.
    if (!row.outcome) return charset::Gbk(row.posted ? "结果未知（发货中断）" : "");
    switch (*row.outcome) {
        case JournalOutcome::kShipped:
            return charset::Gbk("已发货");
        case JournalOutcome::kShippedChecked:
            return charset::Gbk("已发货（经核对）");
        case JournalOutcome::kRefused:
            return charset::Gbk("发货失败");
        case JournalOutcome::kUnknown:
            return charset::Gbk("结果未知");
        case JournalOutcome::kNotAwaiting:
            return charset::Gbk("不在待发货（可能已发货）");
        case JournalOutcome::kLoginLapsed:
            return charset::Gbk("店铺登陆已过期");
        case JournalOutcome::kNotSent:
            return charset::Gbk("未发出");
        case JournalOutcome::kInFlight:
        case JournalOutcome::kUnrecognised:
            return charset::Gbk("结果未知");
    }
    // Reached when the stored number matches no enumerator, since the outcome is cast from the
    // database unchecked; the cell then stays empty.
    return {};
}

}  // namespace

// Callable from the const readers, so lastError_ has to be mutable. The readers here ignore the
// returned false and answer nullopt themselves. None of them clears the text on success, so it
// describes the latest call only after a nullopt.
bool JournalRecords::Fail(int code) const {
    lastError_ =
        charset::Gbk("发货记录无法读取（错误代码 ") + std::to_string(code) + charset::Gbk("）");
    return false;
}

// The span picks the orders, not the entries shown: an order qualifies when any of its gift orders
// or consignments falls in it, but the row carries the newest of each, which may lie outside. The
// span is half open, so an entry exactly at `to` belongs to the next one. The search compares
// bytes through the BLOB casts, against the order number and both sources of the tracking number.
std::optional<JournalRecords::RowList> JournalRecords::Find(std::int64_t from, std::int64_t to,
                                                            std::string_view search,
                                                            std::size_t cap) const {
    SqliteStatement select(journal_.Database(), kFindRows);
    // One row beyond the cap is asked for, only to learn whether more exist: with a cap of 500 the
    // limit is 501, and a 501st row sets `more` without being stored.
    select.Bind(1, from).Bind(2, to).Bind(3, search).Bind(4, static_cast<std::int64_t>(cap) + 1);
    RowList list;
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        if (list.rows.size() == cap) {
            list.more = true;
            // Stepping goes on instead of breaking off, because the check after the loop takes any
            // code but SQLITE_DONE, a leftover SQLITE_ROW included, for a failure.
            continue;
        }
        Row& row = list.rows.emplace_back();
        row.tradeId = select.Text(0);
        row.hasGiftOrder = !select.IsNull(1);
        row.recipient = select.Text(2);
        row.gift = select.Text(3);
        row.sentAt = select.Integer(4);
        // Any number but the stored value of kPlaced reads as unknown, so this field means
        // something only when hasGiftOrder is true; Cells tests that first.
        row.giftState = select.Integer(5) == 1 ? GiftOrderState::kPlaced : GiftOrderState::kUnknown;
        row.hasConsignment = !select.IsNull(8);
        // Courier and number are taken together from one source, the tracking entry if there is
        // one and otherwise the latest consignment, so a courier is never paired with the other
        // source's number.
        const bool tracked = !select.IsNull(7);
        row.courier = select.Text(tracked ? 6 : 9);
        row.mailNo = select.Text(tracked ? 7 : 10);
        row.posted = select.Integer(11) != 0;
        if (!select.IsNull(12)) row.outcome = static_cast<JournalOutcome>(select.Integer(12));
        row.outcomeText = select.Text(13);
        // The query falls back to the start time for an attempt that has no recorded end.
        row.outcomeAt = select.Integer(14);
    }
    if (code != SQLITE_DONE) {
        Fail(code);
        return std::nullopt;
    }
    return list;
}

// Two queries are merged by local day. The first counts confirmed gift order rows by the time they
// were sent; the second takes each order's last attempt of each day. An order tried three times on
// Monday and once on Tuesday therefore counts once on each day, by Monday's third result and by
// Tuesday's only one.
std::optional<std::vector<JournalRecords::DayCount>> JournalRecords::CountByDay(
    std::int64_t from, std::int64_t to) const {
    std::map<std::string, DayCount> days;
    SqliteStatement ordered(journal_.Database(), kCountOrdered);
    ordered.Bind(1, from).Bind(2, to).Bind(3, static_cast<std::int64_t>(GiftOrderState::kPlaced));
    int code;
    while ((code = ordered.Step()) == SQLITE_ROW) {
        // Creates the day on first sight; the second query adds to the same entry, so a day with
        // only one kind of activity still appears.
        DayCount& day = days[ordered.Text(0)];
        day.ordered = static_cast<int>(ordered.Integer(1));
    }
    if (code != SQLITE_DONE) {
        Fail(code);
        return std::nullopt;
    }
    SqliteStatement consigned(journal_.Database(), kLastAttempts);
    consigned.Bind(1, from).Bind(2, to);
    while ((code = consigned.Step()) == SQLITE_ROW) {
        std::optional<JournalOutcome> outcome;
        if (!consigned.IsNull(1)) outcome = static_cast<JournalOutcome>(consigned.Integer(1));
        const std::optional<ResultGroup> group = GroupOf(outcome, consigned.Integer(2) != 0);
        // Tested before the map is touched, so an attempt without a group does not create a day.
        if (!group) continue;
        DayCount& day = days[consigned.Text(0)];
        switch (*group) {
            case ResultGroup::kShipped:
                ++day.shipped;
                break;
            case ResultGroup::kFailed:
                ++day.failed;
                break;
            case ResultGroup::kUnknown:
                ++day.unknown;
                break;
            case ResultGroup::kLapsed:
                ++day.lapsed;
                break;
            // Adds to no count, though the lookup above has already created the day, which can
            // thus be returned with all its counts at zero.
            case ResultGroup::kSkipped:
                break;
        }
    }
    if (code != SQLITE_DONE) {
        Fail(code);
        return std::nullopt;
    }
    std::vector<DayCount> counts;
    counts.reserve(days.size());
    // The keys are year-month-day texts, so the map's order is chronological. Days without
    // activity are absent, and a caller that wants an unbroken series must fill them in.
    for (auto& [text, day] : days) {
        day.day = text;
        counts.push_back(std::move(day));
    }
    return counts;
}

// Rounds are chosen by their start time, newest first, with the id settling ties. A search text
// keeps the rounds in which at least one decision's order number contains it. The cap works as in
// Find, with one extra row that only sets `more`.
std::optional<JournalRecords::RoundList> JournalRecords::FindRounds(std::int64_t from,
                                                                    std::int64_t to,
                                                                    std::string_view search,
                                                                    std::size_t cap) const {
    SqliteStatement select(journal_.Database(), R"sql(
SELECT id, started_at, ended_at, shop, new_orders, ordered, amount_fen, unknown, held, note,
       gift_seen
  FROM auto_round r
 WHERE started_at >= ?1 AND started_at < ?2
   AND (?3 = '' OR EXISTS (SELECT 1 FROM auto_decision d WHERE d.round_id = r.id
                            AND instr(CAST(d.trade_id AS BLOB), CAST(?3 AS BLOB)) > 0))
 ORDER BY started_at DESC, id DESC
 LIMIT ?4
)sql");
    select.Bind(1, from).Bind(2, to).Bind(3, search).Bind(4, static_cast<std::int64_t>(cap) + 1);
    RoundList list;
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        if (list.rounds.size() == cap) {
            list.more = true;
            continue;
        }
        AutoRoundEntry& round = list.rounds.emplace_back();
        round.id = select.Integer(0);
        round.startedAt = select.Integer(1);
        round.endedAt = select.Integer(2);
        round.shop = select.Text(3);
        round.newOrders = static_cast<int>(select.Integer(4));
        round.ordered = static_cast<int>(select.Integer(5));
        round.amount = select.Integer(6);
        round.unknown = static_cast<int>(select.Integer(7));
        round.held = static_cast<int>(select.Integer(8));
        round.note = select.Text(9);
        round.giftSeenUpTo = select.Integer(10);
    }
    if (code != SQLITE_DONE) {
        Fail(code);
        return std::nullopt;
    }
    return list;
}

// An empty list means the round has no recorded decisions or does not exist; only nullopt means
// the read failed.
std::optional<std::vector<AutoDecisionEntry>> JournalRecords::Decisions(
    std::int64_t roundId) const {
    SqliteStatement select(journal_.Database(),
                           "SELECT round_id, trade_id, line, verdict, reason, shop "
                           "FROM auto_decision WHERE round_id = ?1 ORDER BY id");
    select.Bind(1, roundId);
    std::vector<AutoDecisionEntry> decisions;
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        AutoDecisionEntry& decision = decisions.emplace_back();
        decision.roundId = select.Integer(0);
        decision.tradeId = select.Text(1);
        decision.line = select.Text(2);
        // The number is not checked against the enumerators; DecisionCells shows an empty verdict
        // for one it does not know.
        decision.verdict = static_cast<AutoVerdict>(select.Integer(3));
        decision.reason = select.Text(4);
        decision.shop = select.Text(5);
    }
    if (code != SQLITE_DONE) {
        Fail(code);
        return std::nullopt;
    }
    return decisions;
}

// Must keep the number and order of the cells RoundCells builds, since the two are matched by
// position alone.
std::vector<std::string> JournalRecords::RoundCaptions() {
    std::vector<std::string> captions;
    for (const char* caption :
         {"开始时间", "店铺", "新单", "下单", "金额（元）", "结果未知", "待处理", "本轮情况"}) {
        captions.push_back(charset::Gbk(caption));
    }
    return captions;
}

std::vector<std::string> JournalRecords::RoundCells(const AutoRoundEntry& round) {
    return {TimeText(round.startedAt),       round.shop,
            std::to_string(round.newOrders), std::to_string(round.ordered),
            YuanText(round.amount),          std::to_string(round.unknown),
            std::to_string(round.held),      round.note};
}

std::vector<std::string> JournalRecords::DecisionCaptions() {
    std::vector<std::string> captions;
    for (const char* caption : {"商家订单号", "处理", "原因", "收货信息"})
        captions.push_back(charset::Gbk(caption));
    return captions;
}

// The cells follow DecisionCaptions, so the reason comes before the recipient line although the
// struct holds them the other way round.
std::vector<std::string> JournalRecords::DecisionCells(const AutoDecisionEntry& decision) {
    const char* verdict = "";
    switch (decision.verdict) {
        case AutoVerdict::kOrdered:
            verdict = "已下单";
            break;
        case AutoVerdict::kHeld:
            verdict = "待处理";
            break;
        case AutoVerdict::kSkipped:
            verdict = "已忽略";
            break;
    }
    return {decision.tradeId, charset::Gbk(verdict), decision.reason, decision.line};
}

std::vector<std::string> JournalRecords::Captions() {
    std::vector<std::string> captions;
    for (const char* caption : {"商家订单号", "收货信息", "礼品", "下单时间", "下单状态", "快递",
                                "快递单号", "发货结果", "发货时间"}) {
        captions.push_back(charset::Gbk(caption));
    }
    return captions;
}

// One cell for each entry of Captions, in the same order. The two halves are blanked separately:
// an order without a gift order has no sending time or state, and one without a consignment has no
// result or result time but may still show a courier and number from the tracking entry.
std::vector<std::string> JournalRecords::Cells(const Row& row) {
    std::string state;
    if (row.hasGiftOrder) {
        state = charset::Gbk(row.giftState == GiftOrderState::kPlaced ? "已下单" : "下单结果未知");
    }
    return {row.tradeId,
            row.recipient,
            row.gift,
            row.hasGiftOrder ? TimeText(row.sentAt) : std::string(),
            state,
            row.courier,
            row.mailNo,
            row.hasConsignment ? OutcomeText(row) : std::string(),
            row.hasConsignment ? TimeText(row.outcomeAt) : std::string()};
}

// Zero stands for a time that was not recorded and gives an empty text, as does a time localtime_r
// cannot convert. In a UTC+8 zone, 86399 gives 1970-01-02 07:59:59.
std::string JournalRecords::TimeText(std::int64_t at) {
    if (at == 0) return {};
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace tovanu
