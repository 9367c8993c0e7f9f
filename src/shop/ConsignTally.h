// The counts of one run of the batch window's consignment loop, and the
// texts that show them. Texts are GBK.
#pragma once

#include <string>

#include "shop/ConsignOutcome.h"

namespace tovanu {

class ConsignTally {
public:
    // `toSend`: the rows the run will send; `passedOver`: the rows it leaves
    // out (no tracking number, not waiting to be synced, shipped before),
    // which count as skipped from the start; `noTracking` of them have no
    // tracking number yet.
    ConsignTally(int toSend, int passedOver, int noTracking = 0);

    // Counts the outcome of one row sent: shipped, skipped (no longer
    // awaiting shipment) or failed (refused, unknown, login lapsed).
    void Count(ConsignState state);

    int Shipped() const { return shipped_; }
    int Failed() const { return failed_; }
    int Skipped() const { return skipped_; }
    int Unprocessed() const { return toSend_ - sent_; }

    // "正在发货：第3/10行　已发货2　失败0　跳过1", the row about to be sent.
    std::string ProgressText() const;
    // "同步完成：已发货8，失败1，跳过1"; with rows that have no tracking
    // number, "跳过5（5单还没有快递单号）" (here and in the other counts).
    std::string FinishedText() const;
    // "已停止发货：已发货3，失败0，跳过0，未处理7"
    std::string StoppedText() const;
    // `message`, "。" and the counts with the rows not sent.
    std::string WithCounts(const std::string& message) const;

private:
    std::string Counts(bool withUnprocessed) const;

    int toSend_;
    int sent_ = 0;
    int shipped_ = 0;
    int failed_ = 0;
    int skipped_;
    int noTracking_;
};

}  // namespace tovanu
