/*
 * Sorts a consignment attempt into one of five groups and gives each group its GBK caption. An
 * attempt without an outcome is judged by whether it was posted; otherwise the outcome alone
 * decides.
 */
#include "journal/ResultGroup.h"

#include "data/Charset.h"

namespace tovanu {

std::optional<ResultGroup> GroupOf(std::optional<JournalOutcome> outcome, bool posted) {
    // A post that never got its outcome (stopped or cut during it, or the
    // program ended): it may have shipped.
    if (!outcome) return posted ? std::optional(ResultGroup::kUnknown) : std::nullopt;
    switch (*outcome) {
        case JournalOutcome::kShipped:
        case JournalOutcome::kShippedChecked:
            return ResultGroup::kShipped;
        case JournalOutcome::kRefused:
        case JournalOutcome::kNotSent:
            return ResultGroup::kFailed;
        case JournalOutcome::kUnknown:
        case JournalOutcome::kInFlight:
        case JournalOutcome::kUnrecognised:
            return ResultGroup::kUnknown;
        case JournalOutcome::kLoginLapsed:
            return ResultGroup::kLapsed;
        case JournalOutcome::kNotAwaiting:
            return ResultGroup::kSkipped;
    }
    // A stored number cast to JournalOutcome without a check can match none of the cases. It
    // counts as unknown, since such an attempt may have shipped.
    return ResultGroup::kUnknown;
}

std::string GroupName(ResultGroup group) {
    switch (group) {
        case ResultGroup::kShipped:
            return charset::Gbk("已发货");
        case ResultGroup::kFailed:
            return charset::Gbk("失败");
        case ResultGroup::kUnknown:
            return charset::Gbk("结果未知");
        case ResultGroup::kLapsed:
            return charset::Gbk("登陆过期");
        case ResultGroup::kSkipped:
            return charset::Gbk("跳过");
    }
    // A value outside the five groups gets an empty caption.
    return {};
}

}  // namespace tovanu
