// The records the shipment journal keeps. Texts are GBK; times are seconds
// since the Unix epoch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tovanu {

// A gift order sent to the member site for one recipient.
enum class GiftOrderState {
    kUnknown = 0,  // sent, no answer came: it may have been placed
    kPlaced = 1,   // the member site confirmed it
};

struct GiftOrderEntry {
    std::int64_t id = 0;
    std::string tradeId;    // the marketplace order number; "" for a typed recipient
    std::string recipient;  // the recipient line
    std::string name, phone;
    std::string gift, sender, unitPrice;
    std::int64_t attemptId = 0;
    std::int64_t sentAt = 0;
    GiftOrderState state = GiftOrderState::kUnknown;
    std::string memberOrderNo;  // the member site's order number, when known
};

// A tracking number as the member site's order list first showed it.
struct TrackingEntry {
    std::string tradeId, courier, mailNo;
};

// What became of one consignment attempt.
enum class JournalOutcome {
    kShipped = 1,         // the marketplace shows it shipped after our post
    kShippedChecked = 2,  // an earlier post of ours, found shipped later
    kRefused = 3,         // posted; the order still awaits shipment
    kUnknown = 4,         // posted; what followed could not be read
    kNotAwaiting = 5,     // not posted: the order no longer awaits shipment
    kLoginLapsed = 6,     // not posted: the shop login had lapsed
    kNotSent = 7,         // not posted: the form could not be read
    kInFlight = 8,        // not posted: an earlier post of ours may still land
    kUnrecognised = 9,    // not posted: the page was none we know; the order's state unknown
};

// The journal's claim of an order before a placement: granted only when no
// entry for any of its rows was written since the caller looked.
struct PlacementClaim {
    enum class Result { kClaimed, kTaken, kFailed };
    Result result = Result::kFailed;
    std::int64_t attemptId = 0;  // when claimed
    std::size_t row = 0;         // when taken: the first row written since
};

// The journal's claim of an order before a post: granted only when the
// order is not shipped and no earlier post of ours may still land.
struct PostClaim {
    enum class Result { kClaimed, kShipped, kInFlight, kFailed };
    Result result = Result::kFailed;
    std::int64_t id = 0;      // the posting entry, when claimed
    std::int64_t sentAt = 0;  // when in flight: when that post left
};

struct ConsignmentEntry {
    std::int64_t id = 0;
    std::string tradeId, courier, mailNo;
    bool posted = false;  // a POST left (or was about to leave)
    std::int64_t startedAt = 0;
    // None while the post is under way, or when the program died during it.
    std::optional<JournalOutcome> outcome;
    std::string detail;  // the text the row showed
    std::int64_t endedAt = 0;
};

// --- 全自动

// One round of 全自动 as it ended.
struct AutoRoundEntry {
    std::int64_t id = 0;
    std::int64_t startedAt = 0, endedAt = 0;
    std::string shop;
    int newOrders = 0;        // lines the import added
    int ordered = 0;          // rows the member site confirmed
    std::int64_t amount = 0;  // what they cost, in 分
    int unknown = 0;          // rows sent without an answer
    int held = 0;             // rows held for the seller
    std::string note;         // the round's status line, or why it paused
    // The newest gift order entry when the round decided (LastGiftOrderId):
    // a gift order for a held row after it settles the hold.
    std::int64_t giftSeenUpTo = 0;
};

// What a round decided for one of its rows.
enum class AutoVerdict {
    kOrdered = 0,  // sent in the round's gift order
    kHeld = 1,     // held for the seller, with the reason
    kSkipped = 2,  // the seller dismissed the order
};

struct AutoDecisionEntry {
    std::int64_t roundId = 0;
    std::string tradeId;  // the marketplace order number ("" when the line had none)
    std::string line;     // the recipient line as imported
    AutoVerdict verdict = AutoVerdict::kOrdered;
    std::string reason;  // why it was held; "" otherwise
    std::string shop;    // as read back; written as the journal's shop name
};

// An order a round held that still waits for the seller: the last round to
// see it held it, the seller did not dismiss it, and no gift order was sent
// for it since.
struct HeldOrderEntry {
    std::string tradeId, line, reason, shop;
    std::int64_t roundId = 0;
    std::int64_t at = 0;  // when the round that held it started
};

// Something 全自动 met outside a round's decisions: a pause, a resume, a
// message to a robot sent or failed.
struct AutoEventEntry {
    std::int64_t id = 0;
    std::int64_t at = 0;
    std::string shop;
    std::string kind;  // "pause", "resume", "notify-sent", "notify-failed", ...
    std::string text;
};

// What 全自动 and the gift orders came to over a span (a day).
struct AutoDaySummary {
    int rounds = 0;     // 全自动 rounds recorded
    int newOrders = 0;  // orders those rounds imported (each once)
    int ordered = 0;    // gift order rows the member site confirmed
    int unknown = 0;    // gift order rows still without an answer
    // What the gift orders cost in 分: confirmed rows and rows still unknown.
    std::int64_t spent = 0;
    // Why `spent` is not known (GBK: a stored price that is no amount), ""
    // when it is.
    std::string spentError;
    int held = 0;  // orders the rounds held that still wait for the seller
};

}  // namespace tovanu
