/*
 * Pins down the price texts shown for a gift: the total for a number of orders, and the labels
 * built around a unit price. Expected values are literals, so a change in number type, rounding or
 * formatting shows up as a different text.
 */
#include "workspace/PriceLabel.h"

#include <gtest/gtest.h>

#include "data/Charset.h"

namespace tovanu {
namespace {

// The price's leading number is read as a float and text after it is ignored; no number counts as
// 0. For 3.3 x 100000 the float gives about 329999.995, which rounds to 330000.00 and prints
// without its zeros.
TEST(PriceLabel, TotalIsSinglePrecisionPriceTimesCountRoundedToCents) {
    struct Case {
        const char* price;
        std::size_t count;
        const char* total;
    } cases[] = {
        {"12.5", 3, "37.5"},
        {"2", 0, "0"},
        {"0.1", 3, "0.3"},
        {"9.99", 7, "69.93"},
        {"2", 5, "10"},
        {"0.005", 1, "0"},     // 0.005f is just below 0.005
        {"0.015", 1, "0.01"},  // 0.015f is just below 0.015
        {"abc", 4, "0"},
        {"", 4, "0"},
        {"3.3", 100000, "330000"},
        {"12.5元", 2, "25"},
        {" 1.25", 2, "2.5"},
        {"-1.5", 3, "-4.5"},
        {"123456789.12", 1000, "123456792000"},  // float precision, 13 digits
        // Past 13 digits: plain digits, never an exponent.
        {"12345678", 1000000, "12345678000000"},
        {"1234567.5", 100000000, "123456750000000"},
        {"3.1", 3333333333333, "10333333015440"},  // 3.1f is 3.0999999046...
        {"-12345678", 1000000, "-12345678000000"},
        {"0.01", 1, "0.01"},
        {"1.5", 1, "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + std::to_string(c.count));
        EXPECT_EQ(PriceTotalText(charset::Gbk(c.price), c.count), c.total);
    }
}

TEST(PriceLabel, LabelTexts) {
    EXPECT_EQ(PriceLabelText("12.5", 3),
              charset::Gbk("当前礼品单价:12.5元，需【12.5元/单】*【3单】=【37.5】元"));
    // The unit price is shown as typed, so "2.00" keeps the zeros a total would lose.
    EXPECT_EQ(UnitPriceText("2.00"), charset::Gbk("当前礼品单价:2.00元"));
}

}  // namespace
}  // namespace tovanu
