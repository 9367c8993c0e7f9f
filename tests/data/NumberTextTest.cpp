/*
 * Checks the conversion between doubles and text by the rules of a script engine, in both
 * directions. Writing gives the shortest digits that identify the double, and reading accepts
 * script number syntax and gives NaN for anything else. The two are tested apart, through tables
 * of plain values.
 */
#include "data/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tovanu::NumberToText;
using tovanu::TextToNumber;

// Plain digits run from 1e-6 up to below 1e21; outside that range an exponent is used, with its
// sign shown for large values as in 1e+21. Negative zero loses its sign.
TEST(NumberToText, ScriptLayoutOfShortestDigits) {
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12.50, "12.5"},
        {-3, "-3"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1.5e21, "1.5e+21"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {9007199254740993.0, "9007199254740992"},  // 2^53 + 1 is not a double
        {12345678901234567890.0, "12345678901234567000"},
        {-1234.5678, "-1234.5678"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberToText(c.value), c.expected) << c.expected;
}

// Empty or blank text is 0, not NaN. Blanks around the number are skipped, including the
// ideographic and no-break space in UTF-8, and numbers out of range become Infinity or 0.
TEST(TextToNumber, ScriptConversion) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"", 0},
        {" \t\r\n", 0},
        {"42", 42},
        {" -1.5e3 ", -1500},
        {"+.5", 0.5},
        {"1.", 1},
        {"0x1F", 31},
        {"Infinity", std::numeric_limits<double>::infinity()},
        {"-Infinity", -std::numeric_limits<double>::infinity()},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"1e-400", 0},
        {"\xE3\x80\x80"
         "7\xC2\xA0",
         7},  // ideographic space and no-break space around
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToNumber(c.text), c.expected) << c.text;
    // NaN is not equal to itself, so these need isnan. "inf" and "nan" are listed because C
    // library parsers such as strtod accept them, while here they must be refused.
    for (const char* text : {"abc", "1e", "1x", "--1", ".", "inf", "nan", "0x", "- 1", "1 2"}) {
        EXPECT_TRUE(std::isnan(TextToNumber(text))) << text;
    }
}
