// The table of known marketplace orders, shared by the member site's
// order-number lookup and the marketplace half of the simulator.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/SimData.h"

namespace tovanu::sim {

class MarketOrderBook {
public:
    explicit MarketOrderBook(const std::vector<MarketOrder>& orders = {});

    // Adds the order, replacing one with the same number.
    void Add(const MarketOrder& order);
    std::optional<MarketOrder> Find(std::string_view orderNumber) const;
    // Every order, in the order first added.
    std::vector<MarketOrder> All() const;

    // The orders awaiting shipment from the 0-based position `first` on, at
    // most `count` of them, in the order first added; `total` receives how
    // many orders await shipment in all.
    std::vector<MarketOrder> AwaitingShipment(std::size_t first, std::size_t count,
                                              std::size_t* total = nullptr) const;
    // Ships an order that awaits shipment; false when there is no such order
    // or it does not await shipment.
    bool MarkShipped(std::string_view orderNumber, std::string_view mailNo,
                     std::string_view companyCode);
    bool SetState(std::string_view orderNumber, MarketOrderState state);
    // The highest order number that is 19 digits, if any.
    std::optional<unsigned long long> HighestOrderNumber() const;

private:
    mutable std::mutex mutex_;
    std::vector<MarketOrder> orders_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace tovanu::sim
