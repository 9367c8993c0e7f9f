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
    if (!std::isfinite(rounded) || rounded == 0.0) return "0";
    // The 13 significant digits and the power of ten, then written out in
    // plain digits: a label never shows an exponent ("1.2345678e+13").
    char scientific[64];
    std::snprintf(scientific, sizeof scientific, "%.12e", rounded);
    std::string_view text(scientific);
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    std::string digits;
    for (const char c : text.substr(0, text.find('e'))) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::from_chars(text.data() + text.find('e') + 1, text.data() + text.size(), exponent);
    if (text[text.find('e') + 1] == '+') {
        std::from_chars(text.data() + text.find('e') + 2, text.data() + text.size(), exponent);
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string plain;
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        plain = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        plain = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    }
    return negative ? "-" + plain : plain;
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
