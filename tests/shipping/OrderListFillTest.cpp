// The batch list after a reply of the member site: its rows, or the rows
// kept with a notice.
#include "shipping/OrderListFill.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "data/Charset.h"

namespace tovanu {
namespace {

struct FillCase {
    const char* name;
    const char* reply;
    bool replaced;
    bool noAnswer;
    const char* notice;  // UTF-8
    // The rows' gift order numbers and sync texts, "G1/待同步 G2/…".
    const char* rows;
};

void PrintTo(const FillCase& each, std::ostream* out) {
    *out << each.name;
}

std::string Rows(OrderListFill& fill) {
    std::string text;
    for (const BatchOrderRow& row : fill.Rows()) {
        if (!text.empty()) text += " ";
        text += row.cells[BatchOrderRow::kGiftOrderColumn] + "/" +
                charset::GbkToUtf8(row.cells[BatchOrderRow::kSyncColumn]);
    }
    return text;
}

class OrderListFillTest : public testing::TestWithParam<FillCase> {};

TEST_P(OrderListFillTest, ReplacesTheRowsOnlyByListedOrders) {
    const FillCase& each = GetParam();
    JsonDocument reply;
    reply.Parse(each.reply);
    OrderListFill fill = OrderListFill::From(reply, nullptr, 1797327000);
    EXPECT_EQ(fill.Replaced(), each.replaced);
    EXPECT_EQ(fill.NoAnswer(), each.noAnswer);
    EXPECT_EQ(charset::GbkToUtf8(fill.Notice()), each.notice);
    EXPECT_EQ(Rows(fill), each.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OrderListFillTest,
    testing::Values(
        FillCase{"ListedOrders",
                 R"({"status":1,"list":[{"order_no":"G1","note_no":"YT1","order_status":"2"},)"
                 R"({"order_no":"G2","note_no":"","order_status":"1"}]})",
                 true, false, "", "G1/待同步 G2/等待快递单号"},
        FillCase{"EmptyList", R"({"status":1,"list":[]})", false, false, "暂无订单", ""},
        FillCase{"NoList", R"({"status":1})", false, false, "暂无订单", ""},
        FillCase{"RefusalWithAMessage", R"({"msg":"x"})", false, false, "暂无订单", ""},
        FillCase{"NotJson", "not json", false, true, "暂无订单（会员站没有回应）", ""},
        FillCase{"Nothing", "", false, true, "暂无订单（会员站没有回应）", ""}),
    [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu
