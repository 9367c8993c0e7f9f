#include "autopilot/RoundPlan.h"

#include "data/Charset.h"
#include "data/YuanAmount.h"

namespace tovanu {

namespace {

// A reason of the row itself, "" when it has none.
std::string OwnReason(const RoundPlan::Row& row, const RoundPlan::Limits& limits) {
    if (!row.addressPassed) return charset::Gbk("地址检测未通过：") + row.addressMessage;
    if (limits.unitPrice > limits.priceCap) {
        return charset::Gbk("单价") + YuanText(limits.unitPrice) + charset::Gbk("元超过上限") +
               YuanText(limits.priceCap) + charset::Gbk("元");
    }
    if (row.giftWithinWeek) return charset::Gbk("7天内已下过礼品");
    return {};
}

}  // namespace

RoundPlan::RoundPlan(const std::vector<Row>& rows, const Limits& limits,
                     const std::set<std::string>& dismissedOrders) {
    decisions_.reserve(rows.size());
    // Once a limit stops one row, it stops every later one.
    std::string limitReason;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        Decision decision;
        const std::string& order = row.recipient.orderNumber;
        if (!order.empty() && dismissedOrders.count(order) != 0) {
            decision.verdict = Verdict::kSkip;
        } else if (std::string reason = OwnReason(row, limits); !reason.empty()) {
            decision.verdict = Verdict::kHold;
            decision.reason = std::move(reason);
        } else {
            const std::int64_t cost = cost_ + limits.unitPrice;
            if (limitReason.empty() && limits.spentToday + cost > limits.dailyBudget) {
                limitReason = charset::Gbk("今日预算已用完");
            }
            if (limitReason.empty() && cost > limits.balance) {
                limitReason = charset::Gbk("会员余额不足");
            }
            if (limitReason.empty()) {
                cost_ = cost;
                ordered_.push_back(i);
            } else {
                decision.verdict = Verdict::kHold;
                decision.reason = limitReason;
            }
        }
        decisions_.push_back(std::move(decision));
    }
}

}  // namespace tovanu
