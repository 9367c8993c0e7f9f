// The tracking numbers that came for the batch rows still waiting for one:
// the member site's list read again is matched to those rows by gift order
// number.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shipping/BatchOrderRow.h"

namespace tovanu {

class ArrivedTrackingNumbers {
public:
    // What a waiting row takes from the fresh list.
    struct Arrival {
        int row = 0;
        std::string courier;
        std::string tracking;
        std::string orderStatus;
        std::optional<ConsignState> outcome;
        std::string syncText;
    };

    // A row with no result yet that reads "等待快递单号".
    static bool Waits(const BatchOrderRow& row);
    static bool AnyWaits(const std::vector<BatchOrderRow>& rows);

    // For each waiting row of `rows`: the row of `fresh` (the list read
    // again, its recorded results applied) with the same gift order number,
    // when it now has a tracking number and the same marketplace order.
    static std::vector<Arrival> Match(const std::vector<BatchOrderRow>& rows,
                                      const std::vector<BatchOrderRow>& fresh);
};

}  // namespace tovanu
