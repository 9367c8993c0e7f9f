// The program's background work: 自动发货's rounds and 全自动's, owned by the program's
// wiring rather than by a window, so they go on whichever window is open,
// closed or minimised.
//
// The rounds run on the GUI thread, one step at a time: a step is the
// round's query of the member site, or one row's consignment (through the
// marketplace client's ConsignOrder and so through the journal's claim of
// the order). Between steps the program's event loop runs, so the seller's
// clicks are handled there; a step never starts while the seller's work runs
// (foregroundBusy), and during a step the seller's input waits in the queue
// (BackgroundStep) for the step's end. The wiring calls Tick() when
// NextTickMs() says.
//
// The on/off state and the interval are kept in [配置] of the run
// directory's Config.ini and restored at the next start: on again when it
// was on at the last close, with a notice saying so.
//
// 暂停 (SetHeld) holds the rounds without turning 自动发货 off: a round in
// progress ends before its next row; 继续 lets the planned rounds come again
// (one that fell due meanwhile runs at once).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "autopilot/FullAuto.h"
#include "settings/ProfileFile.h"
#include "shipping/AutoShippingControl.h"
#include "shipping/ConsignmentSchedule.h"

namespace tovanu {

class ShipmentJournal;

class Autopilot : public AutoShippingControl {
public:
    // How soon a step that found the seller's work running tries again.
    static constexpr int kBusyRetryMs = 200;

    struct Parts {
        std::function<std::int64_t()> now;  // seconds since the epoch
        std::function<JsonDocument(const std::string& queryText)> queryOrders;
        ConsignmentRun::ConsignFunction consign;
        ShipmentJournal* journal = nullptr;  // may be null
        // Config.ini and 报表/ below it; empty: nothing kept, no reports.
        std::filesystem::path runDirectory;
        // True while the seller's work runs (a request waits, a loop runs):
        // no step starts then.
        std::function<bool()> foregroundBusy;
        // A lapsed shop login paused the rounds: draw the seller's eye.
        std::function<void()> askForAttention;
        // 全自动's parts; its now, journal, run directory and attention
        // default to the ones above when left empty.
        FullAuto::Parts full{};
        // The seconds of one of the intervals' minutes, 自动发货's and
        // 全自动's (see ConsignmentSchedule).
        int minuteSeconds = 60;
    };

    explicit Autopilot(Parts parts);
    ~Autopilot() override;
    Autopilot(const Autopilot&) = delete;
    Autopilot& operator=(const Autopilot&) = delete;

    // --- AutoShippingControl
    const ConsignmentSchedule& Schedule() const override { return schedule_; }
    void SetShippingOn(bool on) override;
    void SetInterval(int minutes) override;
    void LoginRenewed() override;
    void SetManualRunning(bool running) override;
    bool RunDueRound() override;
    void SetRoundView(ConsignmentScheduleView* view) override;
    int Watch(std::function<void()> changed) override;
    void Unwatch(int id) override;

    // Runs what is due: the next row of the round in progress, or a new
    // round. Does nothing when called again from inside a step.
    void Tick();
    // How long until Tick has something to do; none when nothing is planned
    // (off, or held). At most a minute, so a clock set forward is noticed.
    std::optional<int> NextTickMs() const;

    // 全自动, whose rounds this steps too (never beside a 自动发货 round).
    FullAuto& Full() { return *full_; }
    const FullAuto& Full() const { return *full_; }

    // 暂停 (true) and 继续 (false), of 自动发货 and 全自动 both.
    void SetHeld(bool held);
    bool Held() const { return held_; }
    // The pause between two rows of a round.
    void SetPauseMs(int milliseconds) { schedule_.SetPauseMs(milliseconds); }

    // The strip's 自动发货 line: the schedule's status, "自动发货：已暂停"
    // while held, "自动发货：未开启" while off.
    std::string StatusText() const;
    // "自动发货已恢复（上次关闭时开启）" after a start that turned it on again;
    // "" otherwise (and once the seller switches it).
    const std::string& NoticeText() const { return notice_; }

private:
    class RoundRelay;

    void Keep(const std::string& key, const std::string& value);
    void Changed();

    Parts parts_;
    std::optional<ProfileFile> settings_;
    ConsignmentSchedule schedule_;
    std::unique_ptr<RoundRelay> relay_;
    std::unique_ptr<FullAuto> full_;
    int fullWatch_ = 0;
    bool held_ = false;
    bool stepping_ = false;
    bool waitingForSeller_ = false;  // the last Tick found the seller's work running
    std::string notice_;
    std::map<int, std::function<void()>> watchers_;
    int nextWatcher_ = 1;
};

}  // namespace tovanu
