// 全自动: the whole road on a schedule, owned by Autopilot. Within the
// seller's working hours, every interval, one FullRound runs in three steps
// (the import; the checks, balance and plan; the placement), each from
// Autopilot::Tick, so the seller's input is handled between them. Turning it
// on turns 自动发货 on too, which ships the tracking numbers as they come.
//
// A round that meets one of these causes pauses 全自动, with an alert (the
// wiring's askForAttention, the strip's text, the robots), until positive
// evidence says the cause is gone:
// - the member site refuses the login's signature: one re-login with the
//   remembered password (relogin), else wait for the seller's login;
// - the shop's login lapsed (the import or 自动发货 saw it): wait for a shop
//   login (ShopLoginRenewed);
// - the balance is below the next order: the later rounds read the balance
//   and go on once it covers the order;
// - the member site or the marketplace did not answer 3 rounds in a row:
//   the later rounds go on asking, and an answer ends it;
// - the journal could not be read or written: a later round that reads and
//   writes it ends it.
//
// The settings and the on/off state are kept in [全自动] of Config.ini;
// after a restart it is on again when it was on at the last close, with a
// notice. Robot messages go out from a worker thread (RobotOutbox) and never
// hold up a round.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "autopilot/AlertGate.h"
#include "autopilot/FullAutoSettings.h"
#include "autopilot/FullRound.h"
#include "autopilot/RobotSender.h"
#include "settings/ProfileFile.h"
#include "settings/RobotSettings.h"

namespace tovanu {

class MemberApi;
class RobotOutbox;
class ShipmentJournal;
class ShopClient;

class FullAuto {
public:
    // The silent rounds in a row that pause 全自动.
    static constexpr int kSilentRounds = 3;
    // The gap between two steps of a round, in which the seller's input
    // that waited during a step is handled first.
    static constexpr int kStepGapMs = 10;
    // How often a pause that waits for a login looks for one.
    static constexpr int kLoginPollMs = 1000;

    enum class Pause {
        kNone,
        kMemberLogin,
        kShopLogin,
        kBalance,
        kMemberSilent,
        kMarketSilent,
        kJournal
    };

    struct Parts {
        std::function<std::int64_t()> now;  // seconds since the epoch
        MemberApi* memberApi = nullptr;     // both needed for rounds to run
        ShopClient* shop = nullptr;
        ShipmentJournal* journal = nullptr;  // null: nothing is ordered
        // Config.ini (the settings, the robots); empty: nothing kept.
        std::filesystem::path runDirectory;
        // One member login with the remembered password; false when none
        // is remembered or the site refused it.
        std::function<bool()> relogin;
        // A pause: draw the seller's eye (the taskbar).
        std::function<void()> askForAttention;
        // Runs a function later on the GUI thread (a queued call); empty:
        // robot results are taken up at the next Tick.
        std::function<void(std::function<void()>)> post;
        // Sends one robot message; called on the outbox's worker thread.
        // Empty: RobotSender::SendOffThread.
        std::function<RobotSendResult(const RobotSetting& robot, const std::string& text)>
            sendRobot;
        // Set by Autopilot: turns 自动发货 on.
        std::function<void()> shippingOn;
        // Set by Autopilot: the seconds of one of the interval's minutes (60
        // but in a compressed demo or test).
        int minuteSeconds = 60;
    };

    explicit FullAuto(Parts parts);
    ~FullAuto();
    FullAuto(const FullAuto&) = delete;
    FullAuto& operator=(const FullAuto&) = delete;

    // --- what the windows use
    const FullAutoSettings& Settings() const { return settings_; }
    // Checks and keeps the settings (not the on/off state, which SetOn
    // moves): "" when kept, else the message and nothing changes.
    std::string Apply(const FullAutoSettings& settings);
    // On: also 自动发货; the first round comes at once within the hours.
    // Refused (false) while the settings do not pass their check.
    bool SetOn(bool on);
    bool On() const { return settings_.on; }
    // The limits shown once when turning on (GBK, several lines).
    static std::string ConfirmText(const FullAutoSettings& settings);
    // The strip's line: "全自动：16:20 新单5，下单4（￥6.00），待处理1，
    // 已发货7；今日已用￥36.00/￥100.00；下次 16:30"; the pause's text in place
    // of 下次 while paused; "全自动：未开启" while off.
    std::string StatusText() const;
    // "全自动已恢复（上次关闭时开启）" after a start that turned it on again.
    const std::string& NoticeText() const { return notice_; }
    std::vector<RobotSetting> Robots() const;
    // Keeps the robots in slots 1.. (the rest cleared); false when a write failed.
    bool SetRobots(const std::vector<RobotSetting>& robots);
    int Watch(std::function<void()> changed);
    void Unwatch(int id);

    // --- state
    Pause PauseCause() const { return pause_; }
    // The last round's outcome (its held rows for 待处理).
    const std::optional<FullRound::Result>& LastRound() const { return lastRound_; }
    // The last robot failure shown on the strip, "" when the last send went.
    const std::string& RobotFailure() const { return robotFailure_; }
    // Today's spend as the journal has it, in 分; none when it cannot be read.
    std::optional<std::int64_t> SpentToday() const;
    // Within the working hours at `now`.
    bool InHours(std::int64_t now) const;

    // --- for Autopilot (the stepping)
    bool RoundRunning() const { return round_ != nullptr; }
    // When the next round is due; none while off, held or waiting for a login.
    std::optional<std::int64_t> NextRoundAt() const;
    // How long until Step has something to do (a login poll, a due round).
    std::optional<int> NextTickMs() const;
    // Begins the due round (no request yet); true when one began. Also
    // sends the day's summary once the working hours ended.
    bool BeginRoundIfDue();
    // Runs the round's next step; false once the round ended.
    bool StepRound();
    // Ends the round in progress before its next step.
    void StopRound();
    // 暂停/继续 of the strip.
    void SetHeld(bool held);
    // A shop login succeeded / 自动发货 met a lapsed shop login.
    void ShopLoginRenewed();
    void ShopLoginLapsed();
    // Looks for the evidence a pause waits on, and takes up robot results.
    void Poll();

private:
    enum class Stage { kImport, kDecide, kPlace };

    void Keep();
    void Changed();
    void EndRound();
    void EnterPause(Pause cause, const std::string& text);
    void Resume(Pause cause, const std::string& text);
    void Alert(const std::string& key, const std::string& text);
    void Tell(const std::string& text);
    // An event (a pause, a resume, a robot's failure) into the journal.
    void Record(const std::string& kind, const std::string& text);
    void TakeRobotResults();
    void SummaryIfDue(std::int64_t now);
    std::int64_t AdjustToHours(std::int64_t at) const;
    int ShippedToday() const;

    Parts parts_;
    // The robots' wake-up holds a weak handle of it: gone with this object.
    std::shared_ptr<FullAuto*> self_ = std::make_shared<FullAuto*>(this);
    std::optional<ProfileFile> file_;
    FullAutoSettings settings_;
    std::string notice_;
    std::unique_ptr<FullRound> round_;
    Stage stage_ = Stage::kImport;
    std::optional<FullRound::Result> lastRound_;
    std::int64_t onSince_ = 0;      // when it was turned on (or the program started on)
    std::int64_t lastRoundAt_ = 0;  // when the last round began; 0: none since on
    bool roundNow_ = false;         // a re-login asks for a round at once
    bool held_ = false;
    Pause pause_ = Pause::kNone;
    std::string pauseText_;
    int loginsAtPause_ = 0;
    bool reloginTried_ = false;
    int memberSilent_ = 0;
    int marketSilent_ = 0;
    AlertGate gate_;
    std::unique_ptr<RobotOutbox> outbox_;
    std::string robotFailure_;
    std::string summaryDay_;  // the day whose summary went out
    // The held orders a robot message named already.
    std::set<std::string> toldHeld_;
    std::string roundDay_;  // the day of the last round, for its summary
    std::map<int, std::function<void()>> watchers_;
    int nextWatcher_ = 1;
};

}  // namespace tovanu
