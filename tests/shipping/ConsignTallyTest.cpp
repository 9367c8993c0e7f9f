// The counts of the batch window's consignment loop and their texts.
#include "shipping/ConsignTally.h"

#include <gtest/gtest.h>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

// Ten rows to send and one passed over: each outcome lands in its group's
// count, the row being sent follows the rows done, and the rows not sent
// stay open. An unknown result or a lapsed login is no failure.
TEST(ConsignTally, EachOutcomeLandsInItsCount) {
    ConsignTally tally(10, 1);
    EXPECT_EQ(tally.ProgressText(), Gbk("正在发货：第1/10行　已发货0　失败0　跳过1"));
    const struct {
        ConsignState state;
        const char* progress;  // before the next row
    } steps[] = {
        {ConsignState::kShipped, "正在发货：第2/10行　已发货1　失败0　跳过1"},
        {ConsignState::kShipped, "正在发货：第3/10行　已发货2　失败0　跳过1"},
        {ConsignState::kNotAwaiting, "正在发货：第4/10行　已发货2　失败0　跳过2"},
        {ConsignState::kFailed, "正在发货：第5/10行　已发货2　失败1　跳过2"},
        {ConsignState::kUnknown, "正在发货：第6/10行　已发货2　失败1　结果未知1　跳过2"},
        {ConsignState::kStopped, "正在发货：第6/10行　已发货2　失败1　结果未知1　跳过2"},
        {ConsignState::kLoginExpired,
         "正在发货：第7/10行　已发货2　失败1　结果未知1　登陆过期1　跳过2"},
    };
    for (const auto& step : steps) {
        tally.Count(step.state);
        EXPECT_EQ(tally.ProgressText(), Gbk(step.progress));
    }
    EXPECT_EQ(tally.Unprocessed(), 4);
    EXPECT_EQ(tally.StoppedText(),
              Gbk("已停止发货：已发货2，失败1，结果未知1，登陆过期1，跳过2，未处理4"));
    EXPECT_EQ(tally.WithCounts(Gbk("店铺可能已过期，请重新登陆店铺")),
              Gbk("店铺可能已过期，请重新登陆店铺。已发货2，失败1，结果未知1，登陆过期1，跳过2，"
                  "未处理4"));
    EXPECT_EQ(tally.ShortCounts(), Gbk("已发货2，失败1，结果未知1，登陆过期1"));
    for (int row = 0; row < 4; ++row)
        tally.Count(ConsignState::kShipped);
    EXPECT_EQ(tally.Unprocessed(), 0);
    EXPECT_EQ(tally.FinishedText(), Gbk("同步完成：已发货6，失败1，结果未知1，登陆过期1，跳过2"));
}

// A post cut off by a stop: the message counts it unknown, never failed.
TEST(ConsignTally, AStopDuringAPostReadsUnknownNotFailed) {
    ConsignTally tally(3, 0);
    tally.Count(ConsignState::kShipped);
    tally.Count(ConsignState::kUnknown);
    EXPECT_EQ(tally.StoppedText(), Gbk("已停止发货：已发货1，失败0，结果未知1，跳过0，未处理1"));
    EXPECT_EQ(tally.ShortCounts(), Gbk("已发货1，失败0，结果未知1"));
}

}  // namespace
}  // namespace tovanu
