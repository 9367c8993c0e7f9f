// Which of a round's checked rows 全自动 orders and which it holds for the
// seller, decided from the round's inputs alone (nothing is asked or
// written here).
//
// Rows are taken in order. A row whose order the seller dismissed is
// skipped. A row is held for a fault of its own: its address check failed,
// the gift's unit price is over the per-order cap, or the same person or
// order got a gift within 7 days. The other rows are ordered while today's
// budget and the member balance cover them; from the first that either
// would not cover, that row and every later one of them is held with that
// limit's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "workspace/RecipientLines.h"

namespace tovanu {

class RoundPlan {
public:
    struct Row {
        // Its orderNumber is the marketplace order number ("" for none).
        RecipientRow recipient;
        bool addressPassed = false;
        std::string addressMessage;  // the address check's message (GBK)
        // The same person or order got a gift within 7 days.
        bool giftWithinWeek = false;
    };

    // Amounts in 分.
    struct Limits {
        std::int64_t unitPrice = 0;
        std::int64_t priceCap = 0;  // per order
        std::int64_t dailyBudget = 0;
        std::int64_t spentToday = 0;  // the journal's placements today
        std::int64_t balance = 0;     // the member site's balance
    };

    enum class Verdict { kOrder, kHold, kSkip };

    struct Decision {
        Verdict verdict = Verdict::kOrder;
        std::string reason;  // GBK, for a held row; "" otherwise
    };

    RoundPlan(const std::vector<Row>& rows, const Limits& limits,
              const std::set<std::string>& dismissedOrders);

    // One decision per row, in the rows' order.
    const std::vector<Decision>& Decisions() const { return decisions_; }
    // The positions of the rows to order, in order.
    const std::vector<std::size_t>& Ordered() const { return ordered_; }
    // What the ordered rows cost together, in 分.
    std::int64_t Cost() const { return cost_; }

private:
    std::vector<Decision> decisions_;
    std::vector<std::size_t> ordered_;
    std::int64_t cost_ = 0;
};

}  // namespace tovanu
