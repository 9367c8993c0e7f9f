// One gift order of the batch list: ten cells (row number, gift order
// number, gift name, courier, tracking number, marketplace order number,
// recipient, order time, order status, sync state), GBK.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "shop/ConsignOutcome.h"

namespace tovanu {

struct BatchOrderRow {
    static constexpr int kGiftOrderColumn = 1;
    static constexpr int kCourierColumn = 3;
    static constexpr int kTrackingColumn = 4;
    static constexpr int kTradeColumn = 5;
    static constexpr int kStatusColumn = 8;
    static constexpr int kSyncColumn = 9;

    // cells[0] is unused (the row number follows the row's place).
    std::array<std::string, 10> cells;
    // The state of the row's last consignment; none before the first.
    std::optional<ConsignState> outcome;
};

}  // namespace tovanu
