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

}  // namespace tovanu
