// One run of the consignment loop: pushes the tracking number of each
// chosen row into its marketplace order through a consign function
// (ShopClient::ConsignOrder in the program, whose journal checks keep a
// shipped order from being posted again), one row at a time with a pause
// between rows. A lapsed shop login ends the run (every further row would
// meet the login page too); a stop ends it before the next row, and a row
// stopped before its post stays waiting. UI-free: the window and the
// automatic schedule drive it through a ConsignmentRunView.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shipping/ConsignTally.h"
#include "shipping/ConsignmentRunView.h"
#include "shop/ShopClient.h"

namespace tovanu {

struct ConsignmentItem {
    int row = 0;  // the view's row the outcome goes to
    ConsignRequest request;
};

class ConsignmentRun {
public:
    using ConsignFunction = std::function<ConsignOutcome(const ConsignRequest&)>;

    struct Result {
        ConsignTally tally{0, 0};
        bool loginExpired = false;
        bool stopped = false;   // ended by Stop() with rows left
        bool viewGone = false;  // the view went away: nothing more was shown
        // What the seller is told: "同步完成：…", "已停止发货：…", or the
        // lapsed-login message with the counts.
        std::string message;
    };

    ConsignmentRun(ConsignFunction consign, ConsignmentRunView& view, int pauseMs)
        : consign_(std::move(consign)), view_(view), pauseMs_(pauseMs) {}

    // Sends `items` in order. `passedOver` rows were left out by the caller
    // (they count as skipped), `noTracking` of them for want of a tracking
    // number.
    Result Run(const std::vector<ConsignmentItem>& items, int passedOver, int noTracking);

    // The same run one row at a time, for a caller that returns to its event
    // loop between rows (the pause is then the caller's, not the view's):
    // Begin, then Step while it returns true, then Finish.
    void Begin(std::vector<ConsignmentItem> items, int passedOver, int noTracking);
    // Sends the next row; false once the run is over (no rows left, stopped,
    // a lapsed login, or the view gone).
    bool Step();
    Result Finish();

    // Ends the run before its next row (the caller cuts the request in
    // flight off through the running work's token).
    void Stop() { stopRequested_ = true; }
    // The pause after each row from the next one on.
    void SetPauseMs(int milliseconds) { pauseMs_ = milliseconds; }
    bool StopRequested() const { return stopRequested_; }

private:
    ConsignFunction consign_;
    ConsignmentRunView& view_;
    int pauseMs_;
    bool stopRequested_ = false;
    std::vector<ConsignmentItem> items_;
    std::size_t next_ = 0;
    bool over_ = false;
    Result result_;
};

}  // namespace tovanu
