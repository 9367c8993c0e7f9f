#include "autopilot/Autopilot.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "data/AllocatorTuning.h"
#include "data/Charset.h"
#include "data/Events.h"
#include "settings/SettingsFiles.h"
#include "shipping/DailyReport.h"

namespace tovanu {

namespace {

// Keys in [配置] of the run directory's Config.ini.
const std::string& OnKey() {
    static const std::string key = charset::Gbk("自动发货");
    return key;
}

const std::string& IntervalKey() {
    static const std::string key = charset::Gbk("自动发货间隔");
    return key;
}

std::optional<int> ReadNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The rounds' view: passes what the round shows to the window that shows it
// now, if any. The rounds never end for want of a view.
class Autopilot::RoundRelay : public ConsignmentScheduleView {
public:
    explicit RoundRelay(Autopilot& owner) : owner_(owner) {}

    void SetTarget(ConsignmentScheduleView* target) {
        target_ = target;
        showsRound_ = false;
    }

    void ShowProgress(const std::string& gbkText) override {
        if (Shows()) target_->ShowProgress(gbkText);
    }
    bool ShowOutcome(int row, const ConsignOutcome& outcome) override {
        // A window that went away mid-round stops showing; the round goes on.
        if (Shows() && !target_->ShowOutcome(row, outcome)) showsRound_ = false;
        return true;
    }
    bool Pause(int) override { return true; }  // the wiring's timer waits instead
    bool Gone() const override { return false; }
    void ShowRoundRows(std::vector<BatchOrderRow> rows) override {
        showsRound_ = target_ != nullptr && !target_->Gone();
        if (showsRound_) target_->ShowRoundRows(std::move(rows));
    }
    void AskForAttention() override {
        if (target_ != nullptr && !target_->Gone()) target_->AskForAttention();
        if (owner_.parts_.askForAttention) owner_.parts_.askForAttention();
    }

private:
    bool Shows() const { return showsRound_ && target_ != nullptr && !target_->Gone(); }

    Autopilot& owner_;
    ConsignmentScheduleView* target_ = nullptr;
    bool showsRound_ = false;  // the target shows this round's rows
};

Autopilot::Autopilot(Parts parts)
    : parts_(std::move(parts)),
      schedule_(ConsignmentSchedule::Parts{
          parts_.now, parts_.queryOrders, parts_.consign, parts_.journal,
          [this](const std::string& day) {
              if (parts_.journal == nullptr || parts_.runDirectory.empty()) return std::string();
              return WriteDailyReport(*parts_.journal, parts_.runDirectory, day).text;
          },
          parts_.minuteSeconds}),
      relay_(std::make_unique<RoundRelay>(*this)) {
    FullAuto::Parts full = parts_.full;
    if (!full.now) full.now = parts_.now;
    if (full.journal == nullptr) full.journal = parts_.journal;
    if (full.runDirectory.empty()) full.runDirectory = parts_.runDirectory;
    if (!full.askForAttention) full.askForAttention = parts_.askForAttention;
    full.minuteSeconds = parts_.minuteSeconds;
    full.shippingOn = [this] {
        if (!schedule_.On()) SetShippingOn(true);
    };
    if (!parts_.runDirectory.empty()) {
        settings_.emplace(MainSettingsPath(parts_.runDirectory));
        if (const auto minutes = ReadNumber(settings_->Read(ConfigSectionName(), IntervalKey())))
            schedule_.SetInterval(*minutes);
        // Off until the seller turned it on; then on again after a restart.
        if (settings_->Read(ConfigSectionName(), OnKey()) == "1") {
            schedule_.SetOn(true);
            notice_ = charset::Gbk("自动发货已恢复（上次关闭时开启）");
        }
    }
    full_ = std::make_unique<FullAuto>(std::move(full));
    fullWatch_ = full_->Watch([this] { Changed(); });
}

Autopilot::~Autopilot() {
    full_->Unwatch(fullWatch_);
    full_->StopRound();
    schedule_.StopRound();
}

void Autopilot::Keep(const std::string& key, const std::string& value) {
    if (settings_) settings_->Write(ConfigSectionName(), key, value);
}

void Autopilot::Changed() {
    // A watcher may unwatch itself.
    std::vector<std::function<void()>> calls;
    for (const auto& [id, changed] : watchers_)
        calls.push_back(changed);
    for (const auto& changed : calls)
        changed();
}

void Autopilot::SetShippingOn(bool on) {
    notice_.clear();
    if (!on) held_ = false;
    schedule_.SetOn(on);
    Keep(OnKey(), on ? "1" : "0");
    Changed();
}

void Autopilot::SetInterval(int minutes) {
    schedule_.SetInterval(minutes);
    Keep(IntervalKey(), std::to_string(schedule_.Interval()));
    Changed();
}

void Autopilot::LoginRenewed() {
    schedule_.LoginRenewed();
    full_->ShopLoginRenewed();
    Changed();
}

void Autopilot::SetManualRunning(bool running) {
    schedule_.SetManualRunning(running);
    Changed();
}

void Autopilot::SetRoundView(ConsignmentScheduleView* view) {
    relay_->SetTarget(view);
}

int Autopilot::Watch(std::function<void()> changed) {
    const int id = nextWatcher_++;
    watchers_.emplace(id, std::move(changed));
    return id;
}

void Autopilot::Unwatch(int id) {
    watchers_.erase(id);
}

void Autopilot::SetHeld(bool held) {
    if (held && !schedule_.On() && !full_->On()) return;
    notice_.clear();
    held_ = held;
    if (held) schedule_.StopRound();
    full_->SetHeld(held);
    Changed();
}

bool Autopilot::RunDueRound() {
    if (stepping_ || held_ || schedule_.RoundRunning() || full_->RoundRunning()) return false;
    stepping_ = true;
    bool ran = false;
    {
        const BackgroundStep step;
        ran = schedule_.BeginRoundIfDue(*relay_);
        while (schedule_.StepRound()) {
        }
    }
    stepping_ = false;
    Changed();
    return ran;
}

void Autopilot::Tick() {
    if (stepping_) return;
    full_->Poll();
    const bool inShipRound = schedule_.RoundRunning();
    const bool inFullRound = full_->RoundRunning();
    const bool anyOn = schedule_.On() || full_->On();
    if (!inShipRound && !inFullRound && (held_ || !anyOn)) return;
    if (parts_.foregroundBusy && parts_.foregroundBusy()) {
        waitingForSeller_ = true;
        return;
    }
    waitingForSeller_ = false;
    bool shipRoundBegan = false;
    stepping_ = true;
    {
        // One step: a round in progress goes on; else 全自动's due round
        // begins (its import is the next step), else 自动发货's. Never two
        // rounds at once.
        const BackgroundStep step;
        if (inFullRound) {
            full_->StepRound();
        } else if (inShipRound) {
            schedule_.StepRound();
        } else if (!full_->BeginRoundIfDue() && schedule_.On()) {
            shipRoundBegan = schedule_.BeginRoundIfDue(*relay_);
        }
    }
    stepping_ = false;
    // What a step's replies took goes back to the system once the step read
    // a member-site list (each of 全自动's steps, the start of 自动发货's
    // round) or ended a round: a round whose next rows wait long (a reply
    // that does not come) does not keep the day's largest list meanwhile.
    if (inFullRound || shipRoundBegan || (inShipRound && !schedule_.RoundRunning()))
        ReturnFreeMemory();
    // 自动发货 met a lapsed shop login: 全自动 waits for the login too.
    if (schedule_.Paused()) full_->ShopLoginLapsed();
    Changed();
}

std::optional<int> Autopilot::NextTickMs() const {
    if (stepping_) return std::nullopt;  // the step's end arms again
    if (waitingForSeller_) return kBusyRetryMs;
    if (full_->RoundRunning()) return FullAuto::kStepGapMs;
    if (schedule_.RoundRunning()) return schedule_.PauseMs();
    const std::optional<int> full = full_->NextTickMs();
    if (held_)
        return full && full_->PauseCause() == FullAuto::Pause::kMemberLogin ? full : std::nullopt;
    std::optional<int> ship;
    const std::optional<std::int64_t> next = schedule_.NextRoundAt();
    if (next && !schedule_.ManualRunning()) {
        const std::int64_t seconds = std::clamp<std::int64_t>(*next - parts_.now(), 0, 60);
        ship = static_cast<int>(seconds * 1000);
    }
    if (!ship) return full;
    if (!full) return ship;
    return std::min(*ship, *full);
}

std::string Autopilot::StatusText() const {
    if (!schedule_.On() && !schedule_.Paused()) return charset::Gbk("自动发货：未开启");
    if (held_) return charset::Gbk("自动发货：已暂停");
    return schedule_.StatusText();
}

}  // namespace tovanu
