/*
 * Counts a run's rows by result group and builds the GBK texts from those counts. The constructor
 * fixes the number of rows to send and seeds the skips, Count adds one outcome at a time, and the
 * text methods only read, so they can be called at any point of a run.
 */
#include "shipping/ConsignTally.h"

#include "data/Charset.h"
#include "shipping/ConsignGroup.h"

namespace tovanu {

ConsignTally::ConsignTally(int toSend, int passedOver, int noTracking)
    : toSend_(toSend), noTracking_(noTracking) {
    // These rows enter the skips but not sent_, so Unprocessed() covers the rows to send alone:
    // with 10 to send, 1 passed over and 3 counted, it gives 7.
    counts_[static_cast<std::size_t>(ResultGroup::kSkipped)] = passedOver;
}

void ConsignTally::Count(ConsignState state) {
    const std::optional<ResultGroup> group = GroupOf(state);
    if (!group) return;  // nothing sent: still to do
    ++sent_;
    // The group's enum value is the index, so counts_ needs a slot for each group.
    ++counts_[static_cast<std::size_t>(*group)];
}

std::string ConsignTally::Counts(const std::string& separator, bool withSkipped,
                                 bool withUnprocessed) const {
    const auto count = [this](ResultGroup group) {
        return GroupName(group) + std::to_string(Of(group));
    };
    std::string text = count(ResultGroup::kShipped) + separator + count(ResultGroup::kFailed);
    // Rare, and never a failure: named only when there are any.
    for (const ResultGroup group : {ResultGroup::kUnknown, ResultGroup::kLapsed}) {
        if (Of(group) > 0) text += separator + count(group);
    }
    if (withSkipped) {
        text += separator + count(ResultGroup::kSkipped);
        if (noTracking_ > 0) {
            text += charset::Gbk("（" + std::to_string(noTracking_) + "单还没有快递单号）");
        }
    }
    if (withUnprocessed) text += separator + charset::Gbk("未处理") + std::to_string(Unprocessed());
    return text;
}

std::string ConsignTally::ProgressText() const {
    // The row about to leave is one past those counted: with 2 of 10 counted the text says 3/10.
    // Once all 10 are counted it stays at 10/10.
    const int row = sent_ < toSend_ ? sent_ + 1 : toSend_;
    std::string text =
        charset::Gbk("正在发货：第" + std::to_string(row) + "/" + std::to_string(toSend_) + "行　");
    // The progress line names no rows with no tracking number.
    const std::string gap = charset::Gbk("　");
    text += GroupName(ResultGroup::kShipped) + std::to_string(Shipped()) + gap +
            GroupName(ResultGroup::kFailed) + std::to_string(Failed());
    for (const ResultGroup group : {ResultGroup::kUnknown, ResultGroup::kLapsed}) {
        if (Of(group) > 0) text += gap + GroupName(group) + std::to_string(Of(group));
    }
    return text + gap + GroupName(ResultGroup::kSkipped) + std::to_string(Skipped());
}

std::string ConsignTally::FinishedText() const {
    return charset::Gbk("同步完成：") + Counts(charset::Gbk("，"), true, false);
}

std::string ConsignTally::StoppedText() const {
    return charset::Gbk("已停止发货：") + Counts(charset::Gbk("，"), true, true);
}

std::string ConsignTally::WithCounts(const std::string& message) const {
    return message + charset::Gbk("。") + Counts(charset::Gbk("，"), true, true);
}

std::string ConsignTally::ShortCounts() const {
    return Counts(charset::Gbk("，"), false, false);
}

}  // namespace tovanu
