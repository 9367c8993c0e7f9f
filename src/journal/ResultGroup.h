// The one rule by which every count of consignment results groups an
// attempt: the run's messages, the batch list's filters, the journal's daily
// counts. Texts are GBK.
#pragma once

#include <optional>
#include <string>

#include "journal/JournalEntries.h"

namespace tovanu {

enum class ResultGroup {
    kShipped,  // the marketplace shows the order shipped
    kFailed,   // nothing shipped, for a known reason: refused, or not posted
    kUnknown,  // posted, and what followed could not be read (a cut post too)
    kLapsed,   // not posted: the shop login had lapsed
    kSkipped,  // not posted: the order no longer awaits shipment
};

// The group of an attempt by what the journal holds of it; none for one that
// neither posted nor ended (nothing happened to count).
std::optional<ResultGroup> GroupOf(std::optional<JournalOutcome> outcome, bool posted);

// "已发货", "失败", "结果未知", "登陆过期", "跳过".
std::string GroupName(ResultGroup group);

}  // namespace tovanu
