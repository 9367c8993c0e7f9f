// Which recipient lines name a marketplace order.
#pragma once

#include <string_view>

namespace tovanu {

// True when the fourth field of a recipient line is a marketplace order
// number: 12 to 20 ASCII digits. A typed line carries a six-digit postcode
// there, which is none.
bool IsMarketOrderNumber(std::string_view field);

}  // namespace tovanu
