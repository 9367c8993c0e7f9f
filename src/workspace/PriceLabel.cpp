#include "workspace/PriceLabel.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "data/Charset.h"

namespace tovanu {

namespace {

// The number at the start of the text (after blanks), as a script's
// conversion to a number reads a price; 0 when there is none.
float PriceValue(std::string_view price) {
    while (!price.empty() && (price.front() == ' ' || price.front() == '\t'))
        price.remove_prefix(1);
    if (!price.empty() && price.front() == '+') price.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(price.data(), price.data() + price.size(), value);
    if (result.ec != std::errc()) return 0.0F;
    return static_cast<float>(value);
}

}  // namespace

std::string PriceTotalText(std::string_view price, std::size_t count) {
    const double total = static_cast<double>(PriceValue(price)) * static_cast<double>(count);
    const double rounded = std::round(total * 100.0) / 100.0;  // half away from zero
    if (!std::isfinite(rounded)) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.13g", rounded == 0.0 ? 0.0 : rounded);
    return text;
}

std::string PriceLabelText(std::string_view price, std::size_t count) {
    const std::string unit(price);
    return charset::Gbk("当前礼品单价:") + unit + charset::Gbk("元，需【") + unit +
           charset::Gbk("元/单】*【") + std::to_string(count) + charset::Gbk("单】=【") +
           PriceTotalText(price, count) + charset::Gbk("】元");
}

std::string UnitPriceText(std::string_view price) {
    return charset::Gbk("当前礼品单价:") + std::string(price) + charset::Gbk("元");
}

}  // namespace tovanu
