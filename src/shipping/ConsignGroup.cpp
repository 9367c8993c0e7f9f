/*
 * Translates a consignment state into the journal's outcome for it and leaves the choice of group
 * to the journal's own GroupOf.
 */
#include "shipping/ConsignGroup.h"

namespace tovanu {

std::optional<ResultGroup> GroupOf(ConsignState state) {
    switch (state) {
        case ConsignState::kShipped:
            return GroupOf(JournalOutcome::kShipped, true);
        case ConsignState::kFailed:
            return GroupOf(JournalOutcome::kRefused, true);
        case ConsignState::kUnknown:
            return GroupOf(JournalOutcome::kUnknown, true);
        case ConsignState::kLoginExpired:
            return GroupOf(JournalOutcome::kLoginLapsed, false);
        case ConsignState::kNotAwaiting:
            return GroupOf(JournalOutcome::kNotAwaiting, false);
        case ConsignState::kStopped:
            // Leaves the switch to ask with no outcome; a state without a case would end up there
            // too.
            break;
    }
    return GroupOf(std::nullopt, false);
}

}  // namespace tovanu
