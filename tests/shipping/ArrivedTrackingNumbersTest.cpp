// Rows waiting for a tracking number take it from the member site's list
// read again, matched by gift order number and marketplace order.
#include "shipping/ArrivedTrackingNumbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

// Status and sync are written as UTF-8 literals and converted, since the cells hold GBK. The other
// texts go in unconverted, so keep them ASCII. Without an outcome the row counts as one that has
// no result yet.
BatchOrderRow Row(const char* gift, const char* courier, const char* tracking, const char* trade,
                  const char* status, const char* sync,
                  std::optional<ConsignState> outcome = std::nullopt) {
    BatchOrderRow row;
    row.cells[BatchOrderRow::kGiftOrderColumn] = gift;
    row.cells[BatchOrderRow::kCourierColumn] = courier;
    row.cells[BatchOrderRow::kTrackingColumn] = tracking;
    row.cells[BatchOrderRow::kTradeColumn] = trade;
    row.cells[BatchOrderRow::kStatusColumn] = Gbk(status);
    row.cells[BatchOrderRow::kSyncColumn] = Gbk(sync);
    row.outcome = outcome;
    return row;
}

// "row:courier/tracking/status/sync" (UTF-8), space-separated.
std::string Taken(const std::vector<ArrivedTrackingNumbers::Arrival>& arrivals) {
    // One string lets a single comparison check how many rows arrived, their order and their
    // texts; "" means that none did. Only kShipped leaves a mark, so any other outcome would not
    // show in the text.
    std::string text;
    for (const auto& each : arrivals) {
        if (!text.empty()) text += " ";
        text += std::to_string(each.row) + ":" + each.courier + "/" + each.tracking + "/" +
                charset::GbkToUtf8(each.orderStatus) + "/" + charset::GbkToUtf8(each.syncText) +
                (each.outcome == ConsignState::kShipped ? "(shipped)" : "");
    }
    return text;
}

// The window's present rows, the list as read again, and the expected text of Taken(). The row
// number in that text is an index into rows, not into fresh.
struct MatchCase {
    const char* name;
    std::vector<BatchOrderRow> rows;
    std::vector<BatchOrderRow> fresh;
    const char* taken;
};

// GoogleTest finds this overload through the argument's namespace and prints the case by name
// instead of dumping its bytes. It must stay in the same namespace as MatchCase.
void PrintTo(const MatchCase& each, std::ostream* out) {
    *out << each.name;
}

class MatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, WaitingRowsTakeTheNumberThatCame) {
    const MatchCase& each = GetParam();
    // Match returns the arrivals as a list of its own; the rows passed in are const here, so
    // putting the values into them is left to the caller.
    EXPECT_EQ(Taken(ArrivedTrackingNumbers::Match(each.rows, each.fresh)), each.taken);
}

// In the first case G1 is row 0 in the window but second in the new list, and the result says 0;
// G2 already had its number and is not reported. Two cases change one key each: G1 with T9, and G7
// with T1. Neither is taken, so both the gift order and the marketplace order must agree. The case
// names become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lists, MatchTest,
    testing::Values(
        MatchCase{"NumberCameForTheWaitingRow",
                  {Row("G1", "", "", "T1", "待出单号", "等待快递单号"),
                   Row("G2", "YTO", "YT2", "T2", "已出单号", "待同步")},
                  {Row("G2", "YTO", "YT2", "T2", "已出单号", "待同步"),
                   Row("G1", "ZTO", "ZT1", "T1", "已出单号", "待同步")},
                  "0:ZTO/ZT1/已出单号/待同步"},
        MatchCase{"StillNoNumberStaysWaiting",
                  {Row("G1", "", "", "T1", "待出单号", "等待快递单号")},
                  {Row("G1", "", "", "T1", "待出单号", "等待快递单号")},
                  ""},
        MatchCase{"OtherMarketplaceOrderNotTaken",
                  {Row("G1", "", "", "T1", "待出单号", "等待快递单号")},
                  {Row("G1", "ZTO", "ZT1", "T9", "已出单号", "待同步")},
                  ""},
        MatchCase{"GoneFromTheListNotTaken",
                  {Row("G1", "", "", "T1", "待出单号", "等待快递单号")},
                  {Row("G7", "ZTO", "ZT7", "T1", "已出单号", "待同步")},
                  ""},
        MatchCase{"RowWithAResultNotTouched",
                  {Row("G1", "", "", "T1", "待出单号", "等待快递单号", ConsignState::kFailed)},
                  {Row("G1", "ZTO", "ZT1", "T1", "已出单号", "待同步")},
                  ""},
        MatchCase{"RecordedShipmentComesWithTheNumber",
                  {Row("G1", "", "", "T1", "待出单号", "等待快递单号")},
                  {Row("G1", "ZTO", "ZT1", "T1", "已出单号", "发货成功", ConsignState::kShipped)},
                  "0:ZTO/ZT1/已出单号/发货成功(shipped)"}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(ArrivedTrackingNumbersTest, OnlyARowWithoutResultReadingNoNumberWaits) {
    EXPECT_TRUE(
        ArrivedTrackingNumbers::AnyWaits({Row("G1", "YTO", "YT1", "T1", "已出单号", "待同步"),
                                          Row("G2", "", "", "T2", "待出单号", "等待快递单号")}));
    // The second row still reads as waiting in its cells, but its recorded result, even an unknown
    // one, takes it out of the wait.
    EXPECT_FALSE(ArrivedTrackingNumbers::AnyWaits(
        {Row("G1", "YTO", "YT1", "T1", "已出单号", "待同步"),
         Row("G2", "", "", "T2", "待出单号", "等待快递单号", ConsignState::kUnknown)}));
    EXPECT_FALSE(ArrivedTrackingNumbers::AnyWaits({}));
}

}  // namespace
}  // namespace tovanu
