// New paid orders arriving at the marketplace: each batch goes into the
// shared order book awaiting shipment, with made-up buyers (names, mobile
// numbers, addresses) and 19-digit order numbers that continue the book's
// highest. The same serial always makes the same buyer.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/MarketOrderBook.h"
#include "sim/SimData.h"

namespace tovanu::sim {

class OrderArrivals {
public:
    explicit OrderArrivals(std::shared_ptr<MarketOrderBook> book);

    // Adds `count` new orders awaiting shipment and returns them.
    std::vector<MarketOrder> Arrive(int count);
    // Orders added by Arrive() so far.
    std::size_t Arrived() const;

    // The order numbered `number` with the buyer of `serial`.
    static MarketOrder MakeOrder(unsigned long long number, unsigned long long serial);

private:
    std::shared_ptr<MarketOrderBook> book_;
    mutable std::mutex mutex_;
    std::size_t arrived_ = 0;
};

}  // namespace tovanu::sim
