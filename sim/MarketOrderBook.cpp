#include "sim/MarketOrderBook.h"

namespace tovanu::sim {

MarketOrderBook::MarketOrderBook(const std::vector<MarketOrder>& orders) {
    for (const auto& order : orders)
        Add(order);
}

void MarketOrderBook::Add(const MarketOrder& order) {
    std::lock_guard lock(mutex_);
    const auto [at, added] = index_.try_emplace(order.orderNumber, orders_.size());
    if (added) {
        orders_.push_back(order);
    } else {
        orders_[at->second] = order;
    }
}

std::optional<MarketOrder> MarketOrderBook::Find(std::string_view orderNumber) const {
    std::lock_guard lock(mutex_);
    const auto at = index_.find(std::string(orderNumber));
    if (at == index_.end()) return std::nullopt;
    return orders_[at->second];
}

std::vector<MarketOrder> MarketOrderBook::All() const {
    std::lock_guard lock(mutex_);
    return orders_;
}

}  // namespace tovanu::sim
