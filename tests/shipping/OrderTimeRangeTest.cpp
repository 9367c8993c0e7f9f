// The batch window's time-range rule and query texts over plain minutes.
#include "shipping/OrderTimeRange.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tovanu {
namespace {

std::string Text(const WallMinute& at) {
    return std::to_string(at.year) + "-" + std::to_string(at.month) + "-" + std::to_string(at.day) +
           " " + std::to_string(at.hour) + ":" + std::to_string(at.minute);
}

struct RuleCase {
    const char* name;
    WallMinute start;
    WallMinute end;
    const char* ruled;
};

void PrintTo(const RuleCase& each, std::ostream* out) {
    *out << each.name;
}

class RuleStartTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RuleStartTest, PutsTheStartWhereTheRuleSays) {
    const RuleCase& each = GetParam();
    EXPECT_EQ(Text(OrderTimeRange::RuleStart(each.start, each.end)), each.ruled);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RuleStartTest,
    testing::Values(
        RuleCase{"WithinAMonthKept", {2021, 4, 25, 9, 5}, {2021, 5, 1, 18, 30}, "2021-4-25 9:5"},
        RuleCase{"StartAfterEndAnHourBefore",
                 {2021, 4, 25, 10, 0},
                 {2021, 4, 25, 9, 5},
                 "2021-4-25 8:5"},
        RuleCase{
            "StartAtEndAnHourBefore", {2021, 4, 25, 9, 5}, {2021, 4, 25, 9, 5}, "2021-4-25 8:5"},
        RuleCase{"AnHourBeforeCrossesMidnightAndMonth",
                 {2021, 3, 1, 0, 30},
                 {2021, 3, 1, 0, 30},
                 "2021-2-28 23:30"},
        RuleCase{"AnHourBeforeCrossesTheYear",
                 {2022, 1, 1, 0, 10},
                 {2022, 1, 1, 0, 0},
                 "2021-12-31 23:0"},
        RuleCase{"ExactlyThirtyDaysKept", {2021, 3, 1, 9, 0}, {2021, 3, 31, 9, 0}, "2021-3-1 9:0"},
        RuleCase{
            "ThirtyDaysAndAMinuteCut", {2021, 3, 1, 8, 59}, {2021, 3, 31, 9, 0}, "2021-3-1 9:0"},
        RuleCase{
            "LongerCutOverFebruary", {2020, 1, 1, 0, 0}, {2021, 3, 1, 12, 0}, "2021-1-30 12:0"},
        RuleCase{"LongerCutOverALeapFebruary",
                 {2023, 1, 1, 0, 0},
                 {2024, 3, 1, 12, 0},
                 "2024-1-31 12:0"}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(OrderTimeRangeTest, InstantTextHasNoLeadingZeros) {
    EXPECT_EQ(OrderTimeRange::InstantText({2021, 4, 5, 9, 5}), "2021-4-5 9:5:00");
    EXPECT_EQ(OrderTimeRange::InstantText({2021, 12, 25, 18, 30}), "2021-12-25 18:30:00");
}

TEST(OrderTimeRangeTest, QueryTextEncodesTheNumberAndTheRange) {
    EXPECT_EQ(OrderTimeRange::QueryText("123", {2021, 4, 25, 9, 5}, {2021, 5, 1, 18, 30}),
              "searchKey=123&time_str=2021-4-25%209%3A5%3A00&time_end=2021-5-1%2018%3A30%3A00"
              "&type=tb");
    EXPECT_EQ(OrderTimeRange::QueryText("", {2021, 4, 25, 9, 5}, {2021, 5, 1, 18, 30}),
              "searchKey=&time_str=2021-4-25%209%3A5%3A00&time_end=2021-5-1%2018%3A30%3A00"
              "&type=tb");
    EXPECT_EQ(OrderTimeRange::LatestQuery(), "end=1&type=tb");
}

}  // namespace
}  // namespace tovanu
