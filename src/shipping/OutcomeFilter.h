// The filters above the batch list ("全部", "未完成", "失败", "结果未知",
// "登陆过期", "已发货") and the counts each holds. A row is judged by its last
// consignment state, by the result groups every count uses
// (shipping/ConsignGroup.h): shipped; failed; result unknown; login lapsed;
// everything else (waiting, no tracking number yet, no longer awaiting) is
// not finished. Texts are GBK.
#pragma once

#include <optional>
#include <string>

#include "shop/ConsignOutcome.h"

namespace tovanu {

enum class OutcomeFilter { kAll, kUnfinished, kFailed, kUnknown, kLapsed, kShipped };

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
    int unknown = 0;
    int lapsed = 0;
    int shipped = 0;

    // Counts one row in this state in (delta 1) or out (delta -1).
    void Add(std::optional<ConsignState> state, int delta = 1);
};

// "全部 12　未完成 4　失败 1　结果未知 1　登陆过期 0　已发货 6"
std::string OutcomeCountsText(const OutcomeCounts& counts);

}  // namespace tovanu
