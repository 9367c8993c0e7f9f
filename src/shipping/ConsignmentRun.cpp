/*
 * Sends the rows one by one, tallying and showing each outcome, until none are left or something
 * ends the run. Run and callers that step by themselves share the same path: Begin sets the state,
 * Step handles one row, Finish turns the result into a message. Once over_ is set, Step does
 * nothing until the next Begin.
 */
#include "shipping/ConsignmentRun.h"

namespace tovanu {

ConsignmentRun::Result ConsignmentRun::Run(const std::vector<ConsignmentItem>& items,
                                           int passedOver, int noTracking) {
    Begin(items, passedOver, noTracking);
    while (Step()) {
        if (!view_.Pause(pauseMs_)) {
            // A view that went away stopped the run too: end without a word.
            if (view_.Gone()) result_.viewGone = true;
            break;
        }
    }
    return Finish();
}

// Leaves stopRequested_ as it is, so a Stop() made earlier still ends the run before its first
// row.
void ConsignmentRun::Begin(std::vector<ConsignmentItem> items, int passedOver, int noTracking) {
    items_ = std::move(items);
    next_ = 0;
    over_ = false;
    result_ = Result{};
    result_.tally = ConsignTally(static_cast<int>(items_.size()), passedOver, noTracking);
}

bool ConsignmentRun::Step() {
    if (over_) return false;
    if (stopRequested_ || next_ >= items_.size()) {
        over_ = true;
        return false;
    }
    ConsignTally& tally = result_.tally;
    const ConsignmentItem& item = items_[next_++];
    view_.ShowProgress(tally.ProgressText());
    ConsignOutcome outcome = consign_ ? consign_(item.request) : ConsignOutcome{};
    // Stopped before anything was posted: the row stays waiting.
    if (outcome.state == ConsignState::kStopped) {
        over_ = true;
        return false;
    }
    // Counted before the view is asked, so the tally holds the row even if the view has gone or
    // the login has lapsed.
    tally.Count(outcome.state);
    const bool expired = outcome.state == ConsignState::kLoginExpired;
    // Gone() is asked first because the view may have left during the request; ShowOutcome is then
    // not called.
    if (view_.Gone() || !view_.ShowOutcome(item.row, outcome)) {
        result_.viewGone = true;
        over_ = true;
        return false;
    }
    if (expired) {
        result_.loginExpired = true;
        over_ = true;
        return false;
    }
    return true;  // the pause after the row, then the next
}

ConsignmentRun::Result ConsignmentRun::Finish() {
    over_ = true;
    Result result = result_;
    if (result.viewGone) return result;
    const ConsignTally& tally = result.tally;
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
