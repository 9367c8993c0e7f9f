/*
 * Keeps the running counts of one consignment run and words them for display. ProgressText is
 * meant to be read before a row is sent and Count called once its outcome is known. Shipped,
 * failed and skipped together equal the rows counted plus those passed over at the start: with 10
 * to send and 2 passed over, two shipped and one no longer awaiting give 3 skipped and 7
 * unprocessed.
 */
#include "shop/ConsignTally.h"

#include "data/Charset.h"

namespace tovanu {

ConsignTally::ConsignTally(int toSend, int passedOver, int noTracking)
    : toSend_(toSend), skipped_(passedOver), noTracking_(noTracking) {}

void ConsignTally::Count(ConsignState state) {
    if (state == ConsignState::kStopped) return;  // nothing sent: still to do
    ++sent_;
    switch (state) {
        case ConsignState::kShipped:
            ++shipped_;
            break;
        case ConsignState::kNotAwaiting:
            ++skipped_;
            break;
        case ConsignState::kLoginExpired:
        case ConsignState::kFailed:
        case ConsignState::kUnknown:
            ++failed_;
            break;
        case ConsignState::kStopped:
            break;
    }
}

std::string ConsignTally::ProgressText() const {
    // After two of 10 rows this gives 3; the cap keeps it at 10 once all are counted.
    const int row = sent_ < toSend_ ? sent_ + 1 : toSend_;
    return charset::Gbk("正在发货：第" + std::to_string(row) + "/" + std::to_string(toSend_) +
                        "行　已发货" + std::to_string(shipped_) + "　失败" +
                        std::to_string(failed_) + "　跳过" + std::to_string(skipped_));
}

std::string ConsignTally::Counts(bool withUnprocessed) const {
    std::string text = "已发货" + std::to_string(shipped_) + "，失败" + std::to_string(failed_) +
                       "，跳过" + std::to_string(skipped_);
    if (noTracking_ > 0) text += "（" + std::to_string(noTracking_) + "单还没有快递单号）";
    if (withUnprocessed) text += "，未处理" + std::to_string(Unprocessed());
    return charset::Gbk(text);
}

std::string ConsignTally::FinishedText() const {
    return charset::Gbk("同步完成：") + Counts(false);
}

std::string ConsignTally::StoppedText() const {
    return charset::Gbk("已停止发货：") + Counts(true);
}

std::string ConsignTally::WithCounts(const std::string& message) const {
    // The message must already be GBK, as it is joined to converted text as it is.
    return message + charset::Gbk("。") + Counts(true);
}

}  // namespace tovanu
