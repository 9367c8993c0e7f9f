// The widths a list's columns get: content up to the room, the design widths
// the minimum, the last column the rest.
#include "gui/ColumnWidths.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tovanu {
namespace {

struct WidthCase {
    const char* name;
    std::vector<int> design;
    // The width each column's text needs, which may be below the design width: all zeros in
    // EmptyList still give at least 50, 100, 100.
    std::vector<int> content;
    int room;
    // Marks the columns that give up width before the others when room is short. Left empty, no
    // column goes first and the loss is shared by excess over the design.
    std::vector<bool> yields;
    std::vector<int> widths;
};

// The row's name, so the test names stay the same from run to run.
void PrintTo(const WidthCase& c, std::ostream* out) {
    *out << c.name;
}

class FitColumnWidthsTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(FitColumnWidthsTest, GivesTheseWidths) {
    const WidthCase& c = GetParam();
    EXPECT_EQ(FitColumnWidths(c.design, c.content, c.room, c.yields), c.widths);
}

// When room is short, width is taken in stages, each in proportion to what a column can spare.
// BlankDesignRoomThenTheYielding shows two of them: the larger of design and content is 50, 100,
// 300, 150, or 600 for a room of 500. The first two columns drop to their content and free 20 +
// 40; the remaining 40 comes from the yielding columns' excess of 200 and 50, as 32 and 8, giving
// 268 and 142. LessThanTheDesign shows the floor: the widths add up to 250 although the room is
// 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitColumnWidthsTest,
    ::testing::Values(
        WidthCase{"EmptyList", {50, 100, 100}, {0, 0, 0}, 400, {}, {50, 100, 250}},
        WidthCase{
            "ContentWiderThanDesign", {50, 100, 100}, {30, 180, 120}, 500, {}, {50, 180, 270}},
        WidthCase{"ExactlyTheRoom", {50, 100, 100}, {50, 180, 120}, 350, {}, {50, 180, 120}},
        WidthCase{
            "ShortRoomSharedByExcess", {50, 100, 100}, {50, 200, 200}, 350, {}, {50, 150, 150}},
        WidthCase{
            "ShortRoomRoundingSpread", {100, 100, 100}, {200, 200, 100}, 333, {}, {116, 117, 100}},
        WidthCase{"YieldingColumnsGiveFirst",
                  {50, 100, 100, 100},
                  {50, 150, 300, 200},
                  600,
                  {false, false, true, true},
                  {50, 150, 233, 167}},
        WidthCase{"OthersGiveWhenTheYieldingReachTheirDesign",
                  {50, 100, 100, 100},
                  {50, 250, 150, 120},
                  450,
                  {false, false, true, true},
                  {50, 200, 100, 100}},
        WidthCase{"BlankDesignRoomGoesBeforeTextsAreCut",
                  {50, 100, 100, 100},
                  {30, 60, 250, 150},
                  500,
                  {false, false, true, true},
                  {33, 67, 250, 150}},
        WidthCase{"BlankDesignRoomThenTheYielding",
                  {50, 100, 100, 100},
                  {30, 60, 300, 150},
                  500,
                  {false, false, true, true},
                  {30, 60, 268, 142}},
        WidthCase{"LessThanTheDesign", {50, 100, 100}, {50, 300, 300}, 200, {}, {50, 100, 100}},
        WidthCase{"NoColumns", {}, {}, 300, {}, {}}),
    [](const ::testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tovanu
