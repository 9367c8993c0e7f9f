// Which batch rows a run sends, and what "重试失败" sets waiting again.
#include "shipping/ConsignmentChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

// A row: its gift order number, tracking number, marketplace order, sync
// text (UTF-8) and last result.
BatchOrderRow Row(const char* gift, const char* tracking, const char* trade, const char* sync,
                  std::optional<ConsignState> outcome = std::nullopt) {
    // The courier is the same for each row because no case depends on it. The sync text is
    // converted to GBK, the form the cells hold.
    BatchOrderRow row;
    row.cells[BatchOrderRow::kGiftOrderColumn] = gift;
    row.cells[BatchOrderRow::kCourierColumn] = "YTO";
    row.cells[BatchOrderRow::kTrackingColumn] = tracking;
    row.cells[BatchOrderRow::kTradeColumn] = trade;
    row.cells[BatchOrderRow::kSyncColumn] = Gbk(sync);
    row.outcome = outcome;
    return row;
}

// The run's rows as "row:trade/tracking", space-separated.
std::string Sent(const ConsignmentChoice::Plan& plan) {
    // The row number is the item's index in the full list, so it stays 2 for the third row even
    // when the first two are not sent. The courier is not printed and so not checked here.
    std::string text;
    for (const ConsignmentItem& item : plan.items) {
        if (!text.empty()) text += " ";
        text += std::to_string(item.row) + ":" + item.request.tradeId + "/" + item.request.mailNo;
    }
    return text;
}

// An empty only means that every row is looked at; otherwise it holds one flag for each row, by
// index. The rows in noTracking are also part of passedOver, so the two counts must not be added
// together.
struct ChoiceCase {
    const char* name;
    std::vector<BatchOrderRow> rows;
    std::vector<bool> only;
    const char* sent;
    int passedOver;
    int noTracking;
};

void PrintTo(const ChoiceCase& each, std::ostream* out) {
    *out << each.name;
}

class ChooseTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseTest, SendsTheWaitingRowsWithANumber) {
    const ChoiceCase& each = GetParam();
    const ConsignmentChoice::Plan plan = ConsignmentChoice::Choose(each.rows, each.only);
    EXPECT_EQ(Sent(plan), each.sent);
    EXPECT_EQ(plan.passedOver, each.passedOver);
    EXPECT_EQ(plan.noTracking, each.noTracking);
}

// ShippedNeverAgain has a row that still reads 待同步 but carries kShipped: the result wins over the
// text. WaitingWithoutNumberPassedOver gives 1 and 0, while the row reading 等待快递单号 gives 1 and 1,
// so noTracking follows the sync text and not just the empty cell. In OnlyTheMarkedRowsLookedAt
// the unmarked rows do not count at all, hence 0 and 0 although G2 has no number.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChooseTest,
    testing::Values(
        ChoiceCase{"WaitingRowsGo",
                   {Row("G1", "YT1", "T1", "待同步"), Row("G2", "YT2", "T2", "待同步")},
                   {},
                   "0:T1/YT1 1:T2/YT2",
                   0,
                   0},
        ChoiceCase{"NoNumberPassedOverAndCounted",
                   {Row("G1", "", "T1", "等待快递单号"), Row("G2", "YT2", "T2", "待同步")},
                   {},
                   "1:T2/YT2",
                   1,
                   1},
        ChoiceCase{"ShippedNeverAgain",
                   {Row("G1", "YT1", "T1", "待同步", ConsignState::kShipped),
                    Row("G2", "YT2", "T2", "发货成功", ConsignState::kShipped)},
                   {},
                   "",
                   2,
                   0},
        ChoiceCase{"FailedRowWaitsForARetry",
                   {Row("G1", "YT1", "T1", "发货失败", ConsignState::kFailed)},
                   {},
                   "",
                   1,
                   0},
        ChoiceCase{"WaitingWithoutNumberPassedOver", {Row("G1", "", "T1", "待同步")}, {}, "", 1, 0},
        ChoiceCase{"OnlyTheMarkedRowsLookedAt",
                   {Row("G1", "YT1", "T1", "待同步"), Row("G2", "", "T2", "等待快递单号"),
                    Row("G3", "YT3", "T3", "待同步")},
                   {false, false, true},
                   "2:T3/YT3",
                   0,
                   0}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// took and only hold one flag for each row, while reset lists row indexes. took marks the rows
// whose tracking number has just arrived; only has the form that Choose() takes as its second
// argument.
struct RetryCase {
    const char* name;
    std::vector<BatchOrderRow> rows;
    std::vector<bool> took;
    std::vector<int> reset;
    std::vector<bool> only;
    bool any;
};

// Needed for each case type separately, as the overload is picked by the parameter's type.
void PrintTo(const RetryCase& each, std::ostream* out) {
    *out << each.name;
}

class ChooseRetryTest : public testing::TestWithParam<RetryCase> {};

TEST_P(ChooseRetryTest, SetsTheUnfinishedRowsWaiting) {
    const RetryCase& each = GetParam();
    // The rows are const here, so ChooseRetry only names the ones to set waiting; the caller has
    // to clear them before choosing again, or their old results would still keep them out.
    const ConsignmentChoice::Retry retry = ConsignmentChoice::ChooseRetry(each.rows, each.took);
    EXPECT_EQ(retry.reset, each.reset);
    // The flags keep their full length even when no row goes again. An empty list would mean every
    // row to Choose(), which is the opposite.
    EXPECT_EQ(retry.only, each.only);
    EXPECT_EQ(retry.any, each.any);
}

// In ArrivedNumberGoesWithTheFailed row 0 has just got its number and goes along, but needs no
// reset because it has no result; row 1 failed, so it is both reset and marked; row 2 was waiting
// already and stays out. That gives reset {1} and only {true, true, false}. An arrived number does
// not bring back a shipped row, and kNotAwaiting is final too, unlike failed, unknown and lapsed.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChooseRetryTest,
    testing::Values(RetryCase{"FailedUnknownAndLapsedGoAgain",
                              {Row("G1", "YT1", "T1", "发货失败", ConsignState::kFailed),
                               Row("G2", "YT2", "T2", "结果未知", ConsignState::kUnknown),
                               Row("G3", "YT3", "T3", "登陆过期", ConsignState::kLoginExpired)},
                              {false, false, false},
                              {0, 1, 2},
                              {true, true, true},
                              true},
                    RetryCase{"ShippedAndWaitingStay",
                              {Row("G1", "YT1", "T1", "发货成功", ConsignState::kShipped),
                               Row("G2", "YT2", "T2", "待同步"),
                               Row("G3", "YT3", "T3", "无需发货", ConsignState::kNotAwaiting)},
                              {false, false, false},
                              {},
                              {false, false, false},
                              false},
                    RetryCase{"ArrivedNumberGoesWithTheFailed",
                              {Row("G1", "YT1", "T1", "待同步"),
                               Row("G2", "YT2", "T2", "发货失败", ConsignState::kFailed),
                               Row("G3", "YT3", "T3", "待同步")},
                              {true, false, false},
                              {1},
                              {true, true, false},
                              true},
                    RetryCase{"ArrivedRowAlreadyShippedStays",
                              {Row("G1", "YT1", "T1", "发货成功", ConsignState::kShipped)},
                              {true},
                              {},
                              {false},
                              false}),
    [](const testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu
