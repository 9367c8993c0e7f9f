// The time range of the batch window's query of placed gift orders: where
// the range rule puts the start, and the query texts sent to the member
// site.
#pragma once

#include <string>

#include "shipping/WallMinute.h"

namespace tovanu {

class OrderTimeRange {
public:
    // The start the pickers take for this range: an hour before the end
    // when the start is not before it, 30 days before the end when the range
    // is longer than that, else the start itself.
    static WallMinute RuleStart(const WallMinute& start, const WallMinute& end);
    // The instant as the query sends it, "2021-4-25 9:5:00".
    static std::string InstantText(const WallMinute& instant);
    // The query of "查询": the order number (GBK, may be empty) and the range.
    static std::string QueryText(const std::string& orderNumber, const WallMinute& start,
                                 const WallMinute& end);
    // The query of "最后订单" and of the window's opening.
    static const std::string& LatestQuery();
};

}  // namespace tovanu
