/*
 * Sends the rows one after another through the consign function, feeding each counted outcome
 * first to the tally and then to the view. A stop, a lapsed login, a refused pause or a vanished
 * view ends the loop early; except for a vanished view, a closing message follows. stopRequested_
 * is not reset, so an object once stopped sends nothing in a later Run.
 */
#include "shop/ConsignmentRun.h"

namespace tovanu {

ConsignmentRun::Result ConsignmentRun::Run(const std::vector<ConsignmentItem>& items,
                                           int passedOver, int noTracking) {
    Result result;
    result.tally = ConsignTally(static_cast<int>(items.size()), passedOver, noTracking);
    ConsignTally& tally = result.tally;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (stopRequested_) break;
        view_.ShowProgress(tally.ProgressText());
        ConsignOutcome outcome = consign_ ? consign_(items[i].request) : ConsignOutcome{};
        // Stopped before anything was posted: the row stays waiting.
        if (outcome.state == ConsignState::kStopped) break;
        tally.Count(outcome.state);
        const bool expired = outcome.state == ConsignState::kLoginExpired;
        if (view_.Gone() || !view_.ShowOutcome(items[i].row, outcome)) {
            result.viewGone = true;
            return result;
        }
        // Checked after ShowOutcome so that the row which met the login page still shows its
        // outcome.
        if (expired) {
            result.loginExpired = true;
            break;
        }
        if (!view_.Pause(pauseMs_)) {
            // A view that went away stopped the run too: end without a word.
            if (view_.Gone()) {
                result.viewGone = true;
                return result;
            }
            break;
        }
    }
    // A lapsed login takes precedence over a stop, and a stop that comes after the last row still
    // reports a finished run.
    if (result.loginExpired) {
        result.message = tally.WithCounts(ShopClient::ExpiredText());
    } else if (stopRequested_ && tally.Unprocessed() > 0) {
        result.stopped = true;
        result.message = tally.StoppedText();
    } else {
        result.message = tally.FinishedText();
    }
    return result;
}

}  // namespace tovanu
