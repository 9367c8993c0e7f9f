#include "sim/MarketOrderBook.h"

#include <algorithm>
#include <cstdlib>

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
        // Replacing in place leaves the order's position in listings unchanged.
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

std::vector<MarketOrder> MarketOrderBook::AwaitingShipment(std::size_t first, std::size_t count,
                                                           std::size_t* total) const {
    std::lock_guard lock(mutex_);
    std::vector<MarketOrder> page;
    std::size_t seen = 0;
    // Goes on after the page is full because total counts every waiting order: with 5 waiting,
    // first 2 and count 2 return the third and fourth, and total is 5.
    for (const MarketOrder& order : orders_) {
        if (order.state != MarketOrderState::kAwaitingShipment) continue;
        if (seen >= first && page.size() < count) page.push_back(order);
        ++seen;
    }
    if (total) *total = seen;
    return page;
}

bool MarketOrderBook::MarkShipped(std::string_view orderNumber, std::string_view mailNo,
                                  std::string_view companyCode) {
    std::lock_guard lock(mutex_);
    const auto at = index_.find(std::string(orderNumber));
    if (at == index_.end()) return false;
    MarketOrder& order = orders_[at->second];
    // Checked and changed under one lock, so of two simultaneous calls for an order only one ships
    // it.
    if (order.state != MarketOrderState::kAwaitingShipment) return false;
    order.state = MarketOrderState::kShipped;
    order.mailNo = mailNo;
    order.companyCode = companyCode;
    return true;
}

// Unlike MarkShipped it accepts any current state and leaves mailNo and companyCode alone.
bool MarketOrderBook::SetState(std::string_view orderNumber, MarketOrderState state) {
    std::lock_guard lock(mutex_);
    const auto at = index_.find(std::string(orderNumber));
    if (at == index_.end()) return false;
    orders_[at->second].state = state;
    return true;
}

std::optional<unsigned long long> MarketOrderBook::HighestOrderNumber() const {
    std::lock_guard lock(mutex_);
    std::optional<unsigned long long> highest;
    for (const MarketOrder& order : orders_) {
        const std::string& number = order.orderNumber;
        if (number.size() != 19 || !std::all_of(number.begin(), number.end(),
                                                [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const unsigned long long value = std::strtoull(number.c_str(), nullptr, 10);
        if (!highest || value > *highest) highest = value;
    }
    return highest;
}

}  // namespace tovanu::sim
