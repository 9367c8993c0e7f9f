// Gift orders placed straight on the member-site simulator for its seeded
// marketplace orders, and the consignment posts the marketplace then got.
#pragma once

#include <string>
#include <vector>

#include "member/MemberApi.h"
#include "sim/Simulator.h"

namespace tovanu::test {

// One gift order, with the site's default gift and sender, for the next
// `count` seeded orders after those already in `trades` (their numbers are
// appended); the site's status ("1" when placed).
std::string PlaceSeededGiftOrders(MemberApi& api, sim::Simulator& sim, int count,
                                  std::vector<std::string>& trades);

// How many consignment posts the marketplace received for each of `trades`.
std::vector<int> PostsPerOrder(sim::Simulator& sim, const std::vector<std::string>& trades);

}  // namespace tovanu::test
