// The filters above the batch list ("全部", "未完成", "失败", "已发货") and
// the counts each holds. A row is judged by its last consignment state, the
// same state its colour follows: shipped; failed; everything else (waiting,
// no tracking number yet, unknown, lapsed login, no longer awaiting) is not
// finished. Texts are GBK.
#pragma once

#include <optional>
#include <string>

#include "shop/ConsignOutcome.h"

namespace tovanu {

enum class OutcomeFilter { kAll, kUnfinished, kFailed, kShipped };

// The filter, other than kAll, that holds a row in this state (none: no
// consignment yet).
OutcomeFilter OutcomeGroup(std::optional<ConsignState> state);

// True when `filter` shows a row in this state.
bool FilterShows(OutcomeFilter filter, std::optional<ConsignState> state);

// How many rows each filter holds.
struct OutcomeCounts {
    int all = 0;
    int unfinished = 0;
    int failed = 0;
    int shipped = 0;

    // Counts one row in this state in (delta 1) or out (delta -1).
    void Add(std::optional<ConsignState> state, int delta = 1);
};

// "全部 12　未完成 5　失败 1　已发货 6"
std::string OutcomeCountsText(const OutcomeCounts& counts);

}  // namespace tovanu
