// The counts of one run of the batch window's consignment loop, and the
// texts that show them. Rows are counted by their result group (see
// shipping/ConsignGroup.h), as the batch list's filters and the journal's daily
// counts count them. Texts are GBK.
#pragma once

#include <array>
#include <string>

#include "journal/ResultGroup.h"
#include "shop/ConsignOutcome.h"

namespace tovanu {

class ConsignTally {
public:
    // `toSend`: the rows the run will send; `passedOver`: the rows it leaves
    // out (no tracking number, not waiting to be synced, shipped before),
    // which count as skipped from the start; `noTracking` of them have no
    // tracking number yet.
    ConsignTally(int toSend, int passedOver, int noTracking = 0);

    // Counts the outcome of one row sent in its group: shipped, failed,
    // result unknown, login lapsed or skipped. A row stopped before anything
    // was posted is not counted: it is still to do.
    void Count(ConsignState state);

    int Of(ResultGroup group) const { return counts_[static_cast<std::size_t>(group)]; }
    int Shipped() const { return Of(ResultGroup::kShipped); }
    int Failed() const { return Of(ResultGroup::kFailed); }
    int Skipped() const { return Of(ResultGroup::kSkipped); }
    int Unprocessed() const { return toSend_ - sent_; }

    // "正在发货：第3/10行　已发货2　失败0　跳过1", the row about to be sent;
    // "结果未知" and "登陆过期" follow 失败 when there are any.
    std::string ProgressText() const;
    // "同步完成：已发货8，失败1，跳过1"; with rows that have no tracking
    // number, "跳过5（5单还没有快递单号）" (here and in the other counts);
    // "结果未知1" and "登陆过期1" after 失败 when there are any.
    std::string FinishedText() const;
    // "已停止发货：已发货3，失败0，跳过0，未处理7"
    std::string StoppedText() const;
    // `message`, "。" and the counts with the rows not sent.
    std::string WithCounts(const std::string& message) const;
    // "已发货2，失败0" (结果未知 and 登陆过期 after them when there are any),
    // for a round's status line.
    std::string ShortCounts() const;

private:
    // The counts in order, `separator` between them, the skips and the rows
    // not sent only when asked.
    std::string Counts(const std::string& separator, bool withSkipped, bool withUnprocessed) const;

    int toSend_;
    int sent_ = 0;
    std::array<int, 5> counts_{};
    int noTracking_;
};

}  // namespace tovanu
