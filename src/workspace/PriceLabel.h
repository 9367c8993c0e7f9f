// The texts of the gift price label.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovanu {

// The unit price text read as a single-precision value, times `count` in
// double precision, rounded half away from zero to 2 places, written as the
// shortest text of at most 13 significant digits ("37.5", "0", "69.93").
// A price text that is no number counts as 0.
std::string PriceTotalText(std::string_view price, std::size_t count);

// "当前礼品单价:" + price + "元，需【" + price + "元/单】*【" + count + "单】=【" +
// total + "】元" (GBK).
std::string PriceLabelText(std::string_view price, std::size_t count);

// "当前礼品单价:" + price + "元" (GBK), shown right after the lists fill.
std::string UnitPriceText(std::string_view price);

}  // namespace tovanu
