// Which batch rows a consignment run sends: those waiting to be synced
// ("待同步") with a tracking number and not shipped; "重试失败" first sets
// the failed and unknown ones waiting again.
#pragma once

#include <vector>

#include "shipping/BatchOrderRow.h"
#include "shipping/ConsignmentRun.h"

namespace tovanu {

class ConsignmentChoice {
public:
    struct Plan {
        std::vector<ConsignmentItem> items;  // in row order
        int passedOver = 0;                  // rows looked at and not sent
        int noTracking = 0;                  // of them, waiting for a tracking number
    };
    struct Retry {
        std::vector<int> reset;  // rows to set back to "待同步"
        std::vector<bool> only;  // the rows the run looks at, one entry per row
        bool any = false;        // false: nothing to send ("暂无订单需同步")
    };

    static bool ShouldSend(const BatchOrderRow& row);
    // The run over `rows`; with `only` non-empty, over the rows marked in it
    // (the others are not counted).
    static Plan Choose(const std::vector<BatchOrderRow>& rows, const std::vector<bool>& only);
    // "重试失败": the rows whose last consignment failed or is unknown, and
    // the rows marked in `took` (their tracking number came meanwhile) that
    // wait to be synced.
    static Retry ChooseRetry(const std::vector<BatchOrderRow>& rows, const std::vector<bool>& took);
};

}  // namespace tovanu
