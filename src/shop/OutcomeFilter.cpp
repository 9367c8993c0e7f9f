/*
 * Puts each batch row into one of three groups by its consignment state; filtering and counting
 * share that mapping, so both judge a row alike.
 */
#include "shop/OutcomeFilter.h"

#include "data/Charset.h"

namespace tovanu {

// An empty optional equals no state, so a row never consigned falls through to unfinished.
OutcomeFilter OutcomeGroup(std::optional<ConsignState> state) {
    if (state == ConsignState::kShipped) return OutcomeFilter::kShipped;
    if (state == ConsignState::kFailed) return OutcomeFilter::kFailed;
    return OutcomeFilter::kUnfinished;
}

bool FilterShows(OutcomeFilter filter, std::optional<ConsignState> state) {
    return filter == OutcomeFilter::kAll || OutcomeGroup(state) == filter;
}

// Keeps all equal to the sum of the three groups; a changed row needs its old state taken out with
// -1 before the new one is added.
void OutcomeCounts::Add(std::optional<ConsignState> state, int delta) {
    all += delta;
    switch (OutcomeGroup(state)) {
        case OutcomeFilter::kShipped:
            shipped += delta;
            break;
        case OutcomeFilter::kFailed:
            failed += delta;
            break;
        case OutcomeFilter::kUnfinished:
        case OutcomeFilter::kAll:
            unfinished += delta;
            break;
    }
}

std::string OutcomeCountsText(const OutcomeCounts& counts) {
    return charset::Gbk(
        "全部 " + std::to_string(counts.all) + "　未完成 " + std::to_string(counts.unfinished) +
        "　失败 " + std::to_string(counts.failed) + "　已发货 " + std::to_string(counts.shipped));
}

}  // namespace tovanu
