/*
 * Turns seeded marketplace orders into one receipt text placed as a single gift order, then counts
 * consignment posts by searching request bodies for the same order numbers. The `trades` list
 * links the two steps: placing appends to it, counting reads it.
 */
#include "SeededGiftOrders.h"

#include "data/Charset.h"

namespace tovanu::test {

std::string PlaceSeededGiftOrders(MemberApi& api, sim::Simulator& sim, int count,
                                  std::vector<std::string>& trades) {
    std::string receipt;
    const auto seeded = sim.MarketOrders().All();
    const auto first = trades.size();
    // `first` is fixed before the loop because `trades` grows inside it. With 2 numbers already
    // there and a count of 3, seeded orders 2, 3 and 4 are taken; `at` throws if too few are
    // seeded.
    for (std::size_t i = first; i < first + static_cast<std::size_t>(count); ++i) {
        const auto& order = seeded.at(i);
        trades.push_back(order.orderNumber);
        receipt += charset::Gbk(order.name + "," + order.mobile + "," + order.province + " " +
                                order.city + " " + order.district + " " + order.street + ",") +
                   order.orderNumber + "\r\n";
    }
    return api
        .PlaceOrder("type_id=" + api.GetGiftTypes().GetText("lipin_in") +
                    "&delivery=" + api.GetSenderAddresses().GetText("address_in") +
                    "&receipt=" + MemberApi::EncodeParam(receipt))
        .GetText("status");
}

std::vector<int> PostsPerOrder(sim::Simulator& sim, const std::vector<std::string>& trades) {
    std::vector<int> posts(trades.size(), 0);
    for (const auto& request : sim.Requests().ForPath("/user/consign.htm")) {
        if (request.method != "POST") continue;
        for (std::size_t i = 0; i < trades.size(); ++i)
            posts[i] += request.body.find("tradeId=" + trades[i]) != std::string::npos;
    }
    return posts;
}

}  // namespace tovanu::test
