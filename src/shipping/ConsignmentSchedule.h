// 自动发货: consignment rounds on a schedule.
//
// Every interval (2 to 60 minutes) a round asks the member site for the
// gift orders placed since the oldest one the journal holds as not yet
// shipped (at most 7 days back; the last day when there is none), takes the
// rows with a tracking number and no recorded shipment, and consigns them
// through a ConsignmentRun with every check of the manual run. A lapsed shop
// login pauses the rounds until a new login; a member site that does not
// answer skips the round. Once a whole answer came, the next round's list
// starts kListMargin before the oldest order of that answer still to ship
// (or its newest, when none was), by the site's own times, rather than a
// day back: the orders before it were done with. A round never starts while
// a manual run goes: it waits for the run's end. Each round goes into the
// journal; the first round after midnight writes the previous day's report.
//
// UI-free: the clock, the member site's query, the consign function and the
// report writer are handed in. RunIfDue runs a whole round with the view's
// pauses; the program's background work runs it row by row instead
// (BeginRoundIfDue, then StepRound), returning to its event loop between
// rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/JsonDocument.h"
#include "shipping/BatchOrderRow.h"
#include "shipping/ConsignmentRun.h"

namespace tovanu {

class ShipmentJournal;

// The view of the rounds: the run's view, and the list a round works on.
class ConsignmentScheduleView : public ConsignmentRunView {
public:
    // The round's rows, before any is sent; the run's rows are their indexes.
    virtual void ShowRoundRows(std::vector<BatchOrderRow> rows) = 0;
    // The rounds are paused for a new shop login: draw the seller's eye.
    virtual void AskForAttention() = 0;
};

class ConsignmentSchedule {
public:
    static constexpr int kMinInterval = 2;
    static constexpr int kMaxInterval = 60;
    static constexpr std::int64_t kLookBack = 7 * 24 * 3600;
    // How long before the last answer's oldest open order the next round's
    // list starts: an order another computer placed just before that answer
    // may have come too late to be in it.
    static constexpr std::int64_t kListMargin = 60;

    struct Parts {
        std::function<std::int64_t()> now;  // seconds since the epoch
        std::function<JsonDocument(const std::string& queryText)> queryOrders;
        ConsignmentRun::ConsignFunction consign;
        ShipmentJournal* journal = nullptr;  // may be null
        // Writes the report of a local day ("2024-05-01"); the status text
        // that names the file, or says why it was not written.
        std::function<std::string(const std::string& day)> writeReport;
        // The seconds of one of the interval's minutes: 60, fewer in a
        // compressed demo or test against the simulator.
        int minuteSeconds = 60;
    };

    explicit ConsignmentSchedule(Parts parts) : parts_(std::move(parts)) {}

    // The interval in minutes, kept within [kMinInterval, kMaxInterval]; a
    // running schedule plans its next round one new interval from now.
    void SetInterval(int minutes);
    int Interval() const { return interval_; }
    void SetPauseMs(int milliseconds) { pauseMs_ = milliseconds; }
    int PauseMs() const { return pauseMs_; }

    // On: the first round is due one interval from now. Off: no more rounds
    // (a round in progress is stopped).
    void SetOn(bool on);
    bool On() const { return on_; }
    // True while a lapsed shop login holds the rounds.
    bool Paused() const { return paused_; }
    bool RoundRunning() const { return run_ != nullptr; }

    // When the next round is due; none when off or paused.
    std::optional<std::int64_t> NextRoundAt() const;
    // Runs the round when it is due (on, not paused, no manual run); true
    // when one ran. A round due during a manual run runs at its end.
    bool RunIfDue(ConsignmentScheduleView& view);

    // Row by row: starts the due round (its query of the member site, the
    // rows shown) when RunIfDue would run it; true when one began. A round
    // with nothing to send is over at once. `view` must stay until the round
    // is over.
    bool BeginRoundIfDue(ConsignmentScheduleView& view);
    // Sends the round's next row; false once the round is over (its status
    // and journal entry written). Wait PauseMs() between calls.
    bool StepRound();

    // A manual run begins or ends.
    void SetManualRunning(bool running);
    bool ManualRunning() const { return manualRunning_; }

    // A new shop login: a paused schedule's next round is due now.
    void LoginRenewed();
    // Stops the round in progress before its next row.
    void StopRound();

    // "自动发货：17:40 已发货12，失败0；下次 17:50", or why the rounds are
    // paused or a round was skipped. "" before the first round.
    const std::string& StatusText() const { return status_; }
    // What the last round's run ended with ("同步完成：已发货2，失败0，跳过1"),
    // or why it sent nothing.
    const std::string& RoundMessage() const { return roundMessage_; }

    // "17:40", local.
    static std::string ClockText(std::int64_t at);
    // "2024-05-01", local.
    static std::string DayText(std::int64_t at);

private:
    bool Due() const;
    // Starts the round; false when it was over at once.
    bool BeginRound(ConsignmentScheduleView& view);
    // The round's run ended: status, pause on a lapsed login, journal.
    void FinishRound();
    void PlanNext();
    std::string WithReport(std::string text) const;
    void EndRound(std::int64_t startedAt, int shipped, int failed, const std::string& note);
    std::string NextText() const;

    Parts parts_;
    int interval_ = 10;
    int pauseMs_ = 200;
    bool on_ = false;
    bool paused_ = false;
    bool manualRunning_ = false;
    std::int64_t nextAt_ = 0;
    std::string lastRoundDay_;
    std::string status_;
    std::string roundMessage_;
    std::unique_ptr<ConsignmentRun> run_;
    ConsignmentScheduleView* view_ = nullptr;  // the round's, while it runs
    std::int64_t roundStartedAt_ = 0;
    std::string roundReport_;  // the day's report status, written by the round
    // The site's time before which every order of the last whole answer was
    // done with (shipped, cancelled, or without an order number); none
    // before the first answer or when one of its times could not be read.
    std::optional<std::int64_t> settledBefore_;
};

}  // namespace tovanu
