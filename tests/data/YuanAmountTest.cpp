// Money texts read as whole 分 and written back with two decimals.
#include "data/YuanAmount.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tovanu {
namespace {

struct ReadCase {
    const char* name;
    const char* text;
    // An empty optional means the text must be refused outright, which a reading of 0 would not
    // satisfy.
    std::optional<std::int64_t> fen;
};

// In binary floating point 0.29 * 100 falls just below 29 and would truncate to 28. Thirteen whole
// digits are read, fourteen refused, although that amount in fen would still fit 64 bits.
const ReadCase kReadCases[] = {
    {"two_decimals", "2.00", 200},
    {"one_decimal", "2.5", 250},
    {"whole_yuan", "12", 1200},
    {"fen_only", "0.07", 7},
    {"no_float_rounding", "0.29", 29},
    {"large", "9999999999999.99", 999999999999999},
    {"empty", "", std::nullopt},
    {"letters", "abc", std::nullopt},
    {"three_decimals", "2.005", std::nullopt},
    {"negative", "-1.00", std::nullopt},
    {"plus_sign", "+1.00", std::nullopt},
    {"comma", "2,00", std::nullopt},
    {"blank_before", " 2.00", std::nullopt},
    {"yuan_sign", "2.00\xD4\xAA", std::nullopt},
    {"point_only", ".", std::nullopt},
    {"no_whole_part", ".50", std::nullopt},
    {"point_without_decimals", "2.", std::nullopt},
    {"two_points", "1.2.3", std::nullopt},
    {"too_many_digits", "99999999999999", std::nullopt},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class YuanRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(YuanRead, ExactFenOrNone) {
    EXPECT_EQ(FenFromYuanText(GetParam().text), GetParam().fen);
}

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, YuanRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YuanText, TwoDecimals) {
    EXPECT_EQ(YuanText(250), "2.50");
    EXPECT_EQ(YuanText(200), "2.00");
    EXPECT_EQ(YuanText(7), "0.07");
    EXPECT_EQ(YuanText(0), "0.00");
    EXPECT_EQ(YuanText(123456), "1234.56");
    // Integer division gives -7 / 100 == 0, which loses the minus sign.
    EXPECT_EQ(YuanText(-7), "-0.07");
}

}  // namespace
}  // namespace tovanu
