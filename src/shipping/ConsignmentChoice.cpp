/*
 * Picks the rows of a run by their cells and last outcome, without changing them. For a retry,
 * ChooseRetry comes first; the caller sets its `reset` rows waiting again and passes its `only` to
 * Choose.
 */
#include "shipping/ConsignmentChoice.h"

#include "shipping/GiftOrderList.h"

namespace tovanu {

bool ConsignmentChoice::ShouldSend(const BatchOrderRow& row) {
    // A row never sent has no outcome, which compares unequal to kShipped and so passes.
    return row.outcome != ConsignState::kShipped &&
           row.cells[BatchOrderRow::kSyncColumn] == WaitingSyncText() &&
           !row.cells[BatchOrderRow::kTrackingColumn].empty();
}

ConsignmentChoice::Plan ConsignmentChoice::Choose(const std::vector<BatchOrderRow>& rows,
                                                  const std::vector<bool>& only) {
    Plan plan;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An empty `only` admits every row; in a shorter one, the rows past its end count as
        // unmarked.
        if (!only.empty() && (i >= only.size() || !only[i])) continue;
        const BatchOrderRow& row = rows[i];
        if (ShouldSend(row)) {
            plan.items.push_back({static_cast<int>(i),
                                  {row.cells[BatchOrderRow::kCourierColumn],
                                   row.cells[BatchOrderRow::kTrackingColumn],
                                   row.cells[BatchOrderRow::kTradeColumn]}});
            continue;
        }
        ++plan.passedOver;
        if (row.cells[BatchOrderRow::kSyncColumn] == NoTrackingText()) ++plan.noTracking;
    }
    return plan;
}

ConsignmentChoice::Retry ConsignmentChoice::ChooseRetry(const std::vector<BatchOrderRow>& rows,
                                                        const std::vector<bool>& took) {
    Retry retry;
    retry.only.assign(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BatchOrderRow& row = rows[i];
        // Tested before the outcome: such a row already waits, so it is marked without being
        // listed in `reset`.
        if (i < took.size() && took[i] &&
            row.cells[BatchOrderRow::kSyncColumn] == WaitingSyncText()) {
            retry.only[i] = true;
            retry.any = true;
            continue;
        }
        if (!row.outcome || !IsRetryable(*row.outcome)) continue;
        // Marking alone is not enough: ShouldSend passes over a row whose sync cell is not set
        // back to waiting.
        retry.reset.push_back(static_cast<int>(i));
        retry.only[i] = true;
        retry.any = true;
    }
    return retry;
}

}  // namespace tovanu
