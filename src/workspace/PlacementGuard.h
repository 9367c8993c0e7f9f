// Guards gift-order placement against paying twice for one marketplace
// order: rows whose order already got a gift (in the shipment journal, or on
// the member site from another copy of the program within seven days), and
// typed rows whose person got one here within seven days, are named in a
// question first, and every request is recorded before it leaves.
// A request whose answer was lost stays "unknown" in the journal until the
// member site's whole order list shows it (placed), or lacks it once the
// request can no longer land (not placed). Before a placement the journal
// claims its rows: another run that placed one of them since the review
// keeps this one from being sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journal/ShipmentJournal.h"
#include "member/MemberApi.h"
#include "workspace/RecipientLines.h"

namespace tovanu {

class PlacementGuard {
public:
    static constexpr std::int64_t kSiteLookBack = 7 * 24 * 3600;
    // Seconds after it left within which an unanswered order request may
    // still land: the member-site request's whole-call limit and a margin.
    static std::int64_t LandsWithin();

    // Without a journal nothing is recorded or asked; `required` says the
    // journal is wanted but could not be opened: nothing may be placed then.
    PlacementGuard(const MemberApi& api, ShipmentJournal* journal, bool required);

    // Settles the journal's unknown placements against the member site's
    // order list, then gives the question about the ticked rows that already
    // got a gift (GBK, "" when none did): "第 3 行的订单 3561…001 已于 12-16
    // 17:50 下过礼品，仍然下单？", or whose earlier order may still be on its
    // way: "第 1 行的订单 3561…001 于 15:33 下单结果未知，会员站可能仍在处理，
    // 仍然下单？". When the member site does not answer, the question says so.
    // Empty with Error() set when nothing may be placed.
    std::string Review(const std::vector<RecipientRow>& rows, const std::vector<bool>& checked,
                       std::int64_t now);
    // Records the ticked rows as sent, before the request leaves, as the
    // journal's claim of them; false (Error() says why) when the journal
    // cannot take them or another run placed one of them since Review.
    bool Begin(const std::vector<RecipientRow>& rows, const std::vector<bool>& checked,
               const std::string& gift, const std::string& sender, const std::string& unitPrice,
               std::int64_t now);
    // The member site's answer to the request that Begin recorded.
    void Placed();
    void Refused();

    // Why nothing may be placed (GBK), "" when it may.
    const std::string& Error() const { return error_; }
    // How many unknown placements the last Review found placed on the site.
    int SettledPlaced() const { return settledPlaced_; }

private:
    // Asks the member site for its gift orders from `from` to `now`; none when
    // it does not answer.
    std::optional<JsonDocument> SiteOrders(std::int64_t from, std::int64_t now) const;
    void SettleUnknown(std::int64_t now);

    const MemberApi& api_;
    ShipmentJournal* journal_;
    bool required_;
    std::optional<std::int64_t> attempt_;
    std::int64_t seenUpTo_ = 0;  // the newest journal entry Review saw
    int settledPlaced_ = 0;
    std::string error_;
};

}  // namespace tovanu
