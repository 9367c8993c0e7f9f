// The shipment journal: the one durable record of the gift orders this
// program sent, the tracking numbers they got, and every consignment
// attempt with its outcome. One SQLite file (config/journal.db under the run
// directory), owner-only, in WAL mode; entries that guard money or a
// shipment are committed with synchronous=FULL before the request leaves.
//
// Every operation reports failure as a value (false, std::nullopt) and
// leaves a seller-facing reason in LastError(); the caller then does not do
// the action the record was for.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "journal/JournalEntries.h"
#include "journal/SqliteDatabase.h"
#include "journal/SqliteStatement.h"

namespace tovanu {

class ShipmentJournal {
public:
    static constexpr int kSchemaVersion = 3;

    struct Opening {
        // Null when the journal cannot be used at all (see notice).
        std::unique_ptr<ShipmentJournal> journal;
        // GBK text to tell the seller once ("" when there is nothing to say):
        // a damaged file moved aside, or why the journal cannot be used.
        std::string notice;
    };
    // Opens the journal at `file`, creating it (and its directory) when
    // missing. A damaged file is moved aside as "<name>.broken-<time>" and a
    // new one started. Posts that never got an outcome (the program ended
    // during them) are kept as they are: LastConsignment shows them without
    // an outcome.
    static Opening Open(const std::filesystem::path& file);

    ~ShipmentJournal();
    ShipmentJournal(const ShipmentJournal&) = delete;
    ShipmentJournal& operator=(const ShipmentJournal&) = delete;

    // Why the last operation failed (GBK, for the seller).
    const std::string& LastError() const { return lastError_; }

    // The shop (GBK, as the seller logged in to it) written into every entry
    // from now on; "" until set.
    void SetShopName(std::string gbkName) { shop_ = std::move(gbkName); }
    const std::string& ShopName() const { return shop_; }

    // --- gift orders
    // Records the rows of one order request as sent, before it leaves; the
    // attempt's id, none when nothing could be recorded.
    std::optional<std::int64_t> BeginPlacement(const std::vector<GiftOrderEntry>& rows,
                                               std::int64_t at);
    // The same as one claim: nothing is written, and the claim is "taken",
    // when an entry for one of the rows (its marketplace order, or for a
    // typed row its person) was written after entry `seenUpTo` (see
    // LastGiftOrderId): another run placed it since the caller asked.
    PlacementClaim ClaimPlacement(const std::vector<GiftOrderEntry>& rows, std::int64_t at,
                                  std::int64_t seenUpTo);
    // The id of the newest gift order entry, 0 when there is none.
    std::int64_t LastGiftOrderId() const;
    // The member site confirmed the attempt: its rows are placed.
    bool ConfirmPlacement(std::int64_t attemptId);
    // The member site refused the attempt: nothing was placed, its rows go.
    bool CancelPlacement(std::int64_t attemptId);
    // Gift orders sent without an answer, oldest first.
    std::vector<GiftOrderEntry> UnknownPlacements() const;
    // Settles one unknown gift order: found placed on the member site (with
    // its order number there), or found missing there (the row goes).
    bool SettlePlacement(std::int64_t id, bool placed, std::string_view memberOrderNo);
    // The latest gift order (placed or unknown) for a marketplace order.
    std::optional<GiftOrderEntry> LatestGiftOrder(std::string_view tradeId) const;
    // The latest gift order (placed or unknown) to this person sent at or
    // after `since`.
    std::optional<GiftOrderEntry> LatestGiftOrderTo(std::string_view name, std::string_view phone,
                                                    std::int64_t since) const;
    // True when a placed gift order exists for the marketplace order.
    bool HasPlacedGiftOrder(std::string_view tradeId) const;

    // The send time of the oldest gift order for a marketplace order, sent
    // at or after `since`, that the journal holds as neither shipped nor
    // gone from the marketplace's waiting orders; none when there is none
    // (or the file cannot be read, with LastError()).
    std::optional<std::int64_t> OldestUnshippedSince(std::int64_t since) const;

    // The money spent on gift orders sent at or after `since`, in 分: each
    // row's unit price, for rows the member site confirmed and rows still
    // unknown (one whose answer was lost counts until it is settled). None
    // when the file cannot be read or a stored price is no amount, with
    // LastError().
    std::optional<std::int64_t> SpentSince(std::int64_t since) const;

    // --- automatic consignment
    // Records one round: when it ran, what it shipped and failed, and a note
    // (why it was skipped or paused; "" for a plain round).
    bool RecordRound(std::int64_t startedAt, std::int64_t endedAt, int shipped, int failed,
                     std::string_view note);

    // --- 全自动
    // Records one round and the decision for each of its rows, in one
    // transaction, both under the shop name; the round's id, none when
    // nothing could be written.
    std::optional<std::int64_t> RecordAutoRound(const AutoRoundEntry& round,
                                                const std::vector<AutoDecisionEntry>& decisions);
    // The orders still held for the seller: the latest decision for the
    // order held it, the seller did not dismiss it, and no gift order
    // (placed or unknown) was sent for it from that round on. Newest first.
    // None when the file cannot be read.
    std::optional<std::vector<HeldOrderEntry>> OpenHeldOrders() const;
    // The seller dismissed a held order: no round holds or orders it again.
    bool DismissOrder(std::string_view tradeId, std::int64_t at);
    std::optional<std::set<std::string>> DismissedOrders() const;
    // A pause, a resume, a robot's message sent or failed.
    bool RecordAutoEvent(std::int64_t at, std::string_view kind, std::string_view text);
    // The events in [from, to), oldest first.
    std::optional<std::vector<AutoEventEntry>> AutoEvents(std::int64_t from, std::int64_t to) const;
    // What the rounds and the gift orders sent in [from, to) came to.
    std::optional<AutoDaySummary> AutoSummary(std::int64_t from, std::int64_t to) const;

    // --- tracking numbers
    // Keeps the first courier and tracking number seen for an order.
    bool RecordTracking(std::string_view tradeId, std::string_view courier, std::string_view mailNo,
                        std::int64_t at);
    // The same for a whole list, in one commit.
    bool RecordTrackings(const std::vector<TrackingEntry>& entries, std::int64_t at);

    // --- consignments
    // Commits a "posting" entry; its id, none when it could not be written
    // (then nothing may be posted).
    std::optional<std::int64_t> BeginPost(std::string_view tradeId, std::string_view courier,
                                          std::string_view mailNo, std::int64_t at);
    // BeginPost as a claim, in one transaction: refused when the journal
    // holds the order as shipped, or when a post of ours without a known
    // result left less than `landsWithin` seconds before `at` (it may still
    // land).
    PostClaim ClaimPost(std::string_view tradeId, std::string_view courier, std::string_view mailNo,
                        std::int64_t at, std::int64_t landsWithin);
    // When the latest post of ours without a known result left (see
    // HasUnsettledPost); none when there is none.
    std::optional<std::int64_t> UnsettledPostSentAt(std::string_view tradeId) const;
    bool EndPost(std::int64_t id, JournalOutcome outcome, std::string_view detail, std::int64_t at);
    // An attempt that ended before anything was posted.
    bool RecordUnsent(std::string_view tradeId, std::string_view courier, std::string_view mailNo,
                      JournalOutcome outcome, std::string_view detail, std::int64_t at);
    std::optional<ConsignmentEntry> LastConsignment(std::string_view tradeId) const;
    // True when a post of ours for the order has no known result: its outcome
    // is unknown, or it never got one.
    bool HasUnsettledPost(std::string_view tradeId) const;
    // True when the journal holds the order as shipped.
    bool IsShipped(std::string_view tradeId) const;

    // The connection, for readers of the journal's tables (the records window).
    const SqliteDatabase& Database() const { return db_; }

private:
    explicit ShipmentJournal(SqliteDatabase database);
    // Sets LastError() from an SQLite result code; always false.
    bool Fail(int code) const;
    // Runs `work` in one write transaction, committed durably; false (and
    // nothing written) when any step fails.
    template <typename Work>
    bool InTransaction(Work&& work);

    // A statement run for every order or every transaction, prepared once
    // and reset after each use (a statement left stepping would hold a read
    // snapshot open).
    enum Statement {
        kLatestGiftOrder,
        kHasPlacedGiftOrder,
        kLastConsignment,
        kIsShipped,
        kUnsettledPost,
        kBeginPost,
        kEndPost,
        kRecordUnsent,
        kBegin,
        kCommit,
        kStatements
    };
    class StatementUse;
    // The inserts of a placement and of a posting entry, inside a transaction.
    int InsertPlacement(const std::vector<GiftOrderEntry>& rows, std::int64_t at,
                        std::int64_t& attempt);
    int InsertPost(std::string_view tradeId, std::string_view courier, std::string_view mailNo,
                   std::int64_t at, std::int64_t& id);
    // Reads that give the SQLite code, so a claim never reads a failure as "none".
    int FindUnsettledPost(std::string_view tradeId, std::optional<std::int64_t>& sentAt) const;
    int FindShipped(std::string_view tradeId, bool& shipped) const;
    StatementUse Prepared(Statement which, std::string_view sql) const;
    // Adds the gift order rows sent in [from, to) to `summary`: placed,
    // unknown and what they cost; false (LastError()) when unreadable.
    bool TallyGiftOrders(std::int64_t from, std::int64_t to, AutoDaySummary& summary) const;

    SqliteDatabase db_;
    std::string shop_;
    mutable std::string lastError_;
    mutable std::array<std::unique_ptr<SqliteStatement>, kStatements> statements_;
};

}  // namespace tovanu
