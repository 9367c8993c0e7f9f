#include "shipping/OutcomeFilter.h"

#include "data/Charset.h"
#include "shipping/ConsignGroup.h"

namespace tovanu {

OutcomeFilter OutcomeGroup(std::optional<ConsignState> state) {
    const std::optional<ResultGroup> group = state ? GroupOf(*state) : std::nullopt;
    if (!group) return OutcomeFilter::kUnfinished;
    switch (*group) {
        case ResultGroup::kShipped:
            return OutcomeFilter::kShipped;
        case ResultGroup::kFailed:
            return OutcomeFilter::kFailed;
        case ResultGroup::kUnknown:
            return OutcomeFilter::kUnknown;
        case ResultGroup::kLapsed:
            return OutcomeFilter::kLapsed;
        case ResultGroup::kSkipped:
            break;
    }
    return OutcomeFilter::kUnfinished;
}

bool FilterShows(OutcomeFilter filter, std::optional<ConsignState> state) {
    return filter == OutcomeFilter::kAll || OutcomeGroup(state) == filter;
}

void OutcomeCounts::Add(std::optional<ConsignState> state, int delta) {
    all += delta;
    switch (OutcomeGroup(state)) {
        case OutcomeFilter::kShipped:
            shipped += delta;
            break;
        case OutcomeFilter::kFailed:
            failed += delta;
            break;
        case OutcomeFilter::kUnknown:
            unknown += delta;
            break;
        case OutcomeFilter::kLapsed:
            lapsed += delta;
            break;
        case OutcomeFilter::kUnfinished:
        case OutcomeFilter::kAll:
            unfinished += delta;
            break;
    }
}

std::string OutcomeCountsText(const OutcomeCounts& counts) {
    const std::string gap = charset::Gbk("　");
    const auto count = [](ResultGroup group, int rows) {
        return GroupName(group) + " " + std::to_string(rows);
    };
    return charset::Gbk("全部 ") + std::to_string(counts.all) + gap + charset::Gbk("未完成 ") +
           std::to_string(counts.unfinished) + gap + count(ResultGroup::kFailed, counts.failed) +
           gap + count(ResultGroup::kUnknown, counts.unknown) + gap +
           count(ResultGroup::kLapsed, counts.lapsed) + gap +
           count(ResultGroup::kShipped, counts.shipped);
}

}  // namespace tovanu
