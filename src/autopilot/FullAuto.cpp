#include "autopilot/FullAuto.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "autopilot/RobotOutbox.h"
#include "data/Charset.h"
#include "data/LocalTime.h"
#include "data/YuanAmount.h"
#include "journal/JournalRecords.h"
#include "journal/ShipmentJournal.h"
#include "member/MemberApi.h"
#include "settings/SettingsFiles.h"
#include "shipping/ConsignmentSchedule.h"

namespace tovanu {

namespace {

constexpr std::int64_t kDay = 24 * 3600;

int MinuteOfDay(std::int64_t at) {
    const std::tm local = LocalTime(at);
    return local.tm_hour * 60 + local.tm_min;
}

AlertGate::Clock::time_point GateTime(std::int64_t now) {
    return AlertGate::Clock::time_point(std::chrono::seconds(now));
}

std::string PauseKey(FullAuto::Pause cause) {
    return "pause" + std::to_string(static_cast<int>(cause));
}

}  // namespace

FullAuto::FullAuto(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.sendRobot) {
        parts_.sendRobot = [](const RobotSetting& robot, const std::string& text) {
            return RobotSender::SendOffThread(robot, text);
        };
    }
    // The worker's wake-up: a queued call on the GUI thread, which takes the
    // results up there, unless this object went away meanwhile.
    std::function<void()> wake;
    if (parts_.post) {
        wake = [post = parts_.post, alive = std::weak_ptr<FullAuto*>(self_)] {
            post([alive] {
                if (const auto self = alive.lock()) (*self)->TakeRobotResults();
            });
        };
    }
    outbox_ = std::make_unique<RobotOutbox>(parts_.sendRobot, std::move(wake));
    if (parts_.runDirectory.empty()) return;
    file_.emplace(MainSettingsPath(parts_.runDirectory));
    settings_ = FullAutoSettings::Load(*file_);
    summaryDay_ = file_->Read(FullAutoSettings::SectionName(), charset::Gbk("日报"));
    if (settings_.on && settings_.Check().empty()) {
        // Off until the seller turned it on; then on again after a restart.
        onSince_ = parts_.now();
        notice_ = charset::Gbk("全自动已恢复（上次关闭时开启）");
        if (parts_.shippingOn) parts_.shippingOn();
    } else {
        settings_.on = false;
    }
}

FullAuto::~FullAuto() {
    self_.reset();
    outbox_.reset();
}

void FullAuto::Keep() {
    if (file_) settings_.Save(*file_);
}

void FullAuto::Changed() {
    std::vector<std::function<void()>> calls;
    for (const auto& [id, changed] : watchers_)
        calls.push_back(changed);
    for (const auto& changed : calls)
        changed();
}

int FullAuto::Watch(std::function<void()> changed) {
    const int id = nextWatcher_++;
    watchers_.emplace(id, std::move(changed));
    return id;
}

void FullAuto::Unwatch(int id) {
    watchers_.erase(id);
}

std::string FullAuto::Apply(const FullAutoSettings& settings) {
    FullAutoSettings next = settings;
    next.on = settings_.on;
    if (std::string message = next.Check(); !message.empty()) return message;
    settings_ = next;
    if (file_ && !settings_.Save(*file_)) return charset::Gbk("设置无法保存到Config.ini");
    Changed();
    return {};
}

bool FullAuto::SetOn(bool on) {
    if (on && !settings_.Check().empty()) return false;
    notice_.clear();
    if (on == settings_.on) return true;
    settings_.on = on;
    if (on) {
        onSince_ = parts_.now();
        lastRoundAt_ = 0;
        held_ = false;
        if (parts_.shippingOn) parts_.shippingOn();
    } else {
        StopRound();
        held_ = false;
        pause_ = Pause::kNone;
        pauseText_.clear();
        memberSilent_ = 0;
        marketSilent_ = 0;
    }
    Keep();
    Changed();
    return true;
}

std::string FullAuto::ConfirmText(const FullAutoSettings& s) {
    std::string text = charset::Gbk("开启全自动后，程序将按以下限制自动下单并发货：\n");
    text += charset::Gbk("礼品：") + s.GiftName() + charset::Gbk("（￥") + s.GiftPriceText() +
            charset::Gbk("）\n");
    text += charset::Gbk("发货地址：") + s.SenderName() + "\n";
    text += charset::Gbk("单价上限：￥") + YuanText(s.priceCap) + "\n";
    text += charset::Gbk("每日预算：￥") + YuanText(s.dailyBudget) + "\n";
    text += charset::Gbk("间隔：") + std::to_string(s.intervalMinutes) + charset::Gbk("分钟\n");
    text += charset::Gbk("工作时间：") + FullAutoSettings::ClockText(s.startMinute) + "-" +
            FullAutoSettings::ClockText(s.endMinute) + "\n";
    text += charset::Gbk("确定开启？");
    return text;
}

std::optional<std::int64_t> FullAuto::SpentToday() const {
    if (parts_.journal == nullptr) return std::nullopt;
    return parts_.journal->SpentSince(LocalDayStart(parts_.now()));
}

int FullAuto::ShippedToday() const {
    if (parts_.journal == nullptr) return 0;
    const std::int64_t start = LocalDayStart(parts_.now());
    const auto days = JournalRecords(*parts_.journal).CountByDay(start, start + kDay);
    if (!days || days->empty()) return 0;
    return days->front().shipped;
}

std::string FullAuto::StatusText() const {
    if (!settings_.on) return charset::Gbk("全自动：未开启");
    std::string text;
    if (lastRound_) {
        text = lastRound_->StatusText() + charset::Gbk("，已发货") + std::to_string(ShippedToday());
    } else {
        text = charset::Gbk("全自动：已开启");
    }
    const std::optional<std::int64_t> spent = SpentToday();
    text += charset::Gbk("；今日已用￥") + (spent ? YuanText(*spent) : std::string("?")) +
            charset::Gbk("/￥") + YuanText(settings_.dailyBudget);
    if (held_) {
        text += charset::Gbk("；已暂停");
    } else if (pause_ != Pause::kNone) {
        text += charset::Gbk("；") + pauseText_;
    } else if (const std::optional<std::int64_t> next = NextRoundAt()) {
        text += charset::Gbk("；下次 ") + ConsignmentSchedule::ClockText(*next);
    }
    if (!robotFailure_.empty()) text += charset::Gbk("；通知未送达：") + robotFailure_;
    return text;
}

std::vector<RobotSetting> FullAuto::Robots() const {
    if (!file_) return {};
    return LoadRobotSettings(*file_);
}

bool FullAuto::SetRobots(const std::vector<RobotSetting>& robots) {
    if (!file_) return false;
    bool ok = true;
    for (int slot = 1; slot <= kMaxRobots; ++slot) {
        RobotSetting robot;
        robot.slot = slot;
        if (static_cast<std::size_t>(slot) <= robots.size()) {
            robot = robots[static_cast<std::size_t>(slot - 1)];
            robot.slot = slot;
        }
        ok = StoreRobotSetting(*file_, robot) && ok;
    }
    Changed();
    return ok;
}

bool FullAuto::InHours(std::int64_t now) const {
    const int minute = MinuteOfDay(now);
    return minute >= settings_.startMinute && minute < settings_.endMinute;
}

std::int64_t FullAuto::AdjustToHours(std::int64_t at) const {
    const int minute = MinuteOfDay(at);
    const std::int64_t day = LocalDayStart(at);
    if (minute < settings_.startMinute) return day + settings_.startMinute * 60;
    if (minute >= settings_.endMinute)
        return LocalDayStart(day + kDay + 3600) + settings_.startMinute * 60;
    return at;
}

std::optional<std::int64_t> FullAuto::NextRoundAt() const {
    if (!settings_.on || held_) return std::nullopt;
    if (pause_ == Pause::kMemberLogin || pause_ == Pause::kShopLogin) return std::nullopt;
    if (roundNow_) return parts_.now();
    const std::int64_t base =
        lastRoundAt_ == 0 ? onSince_
                          : lastRoundAt_ + static_cast<std::int64_t>(settings_.intervalMinutes) *
                                               parts_.minuteSeconds;
    return AdjustToHours(base);
}

std::optional<int> FullAuto::NextTickMs() const {
    if (!settings_.on) return std::nullopt;
    if (round_) return kStepGapMs;
    if (held_) return std::nullopt;
    if (pause_ == Pause::kMemberLogin) return kLoginPollMs;
    const std::optional<std::int64_t> next = NextRoundAt();
    if (!next) return std::nullopt;
    // At most a minute, so that a clock set forward and the end of the
    // working hours (the day's summary) are noticed.
    const std::int64_t seconds = std::clamp<std::int64_t>(*next - parts_.now(), 0, 60);
    return static_cast<int>(seconds * 1000);
}

void FullAuto::Poll() {
    TakeRobotResults();
    if (!settings_.on) return;
    if (pause_ == Pause::kMemberLogin && parts_.memberApi != nullptr &&
        parts_.memberApi->Logins() > loginsAtPause_) {
        reloginTried_ = false;
        roundNow_ = true;
        Resume(Pause::kMemberLogin, charset::Gbk("全自动已恢复：会员已重新登陆"));
    }
    SummaryIfDue(parts_.now());
}

bool FullAuto::BeginRoundIfDue() {
    if (!settings_.on || held_ || round_) return false;
    const std::int64_t now = parts_.now();
    const std::optional<std::int64_t> next = NextRoundAt();
    if (!next || *next > now || !InHours(now)) return false;
    if (parts_.memberApi == nullptr || parts_.shop == nullptr) return false;
    roundNow_ = false;
    lastRoundAt_ = now;
    round_ = std::make_unique<FullRound>(*parts_.memberApi, *parts_.shop, parts_.journal);
    FullRound::Settings round;
    round.giftRecord = settings_.giftRecord;
    round.senderRecord = settings_.senderRecord;
    round.priceCap = settings_.priceCap;
    round.dailyBudget = settings_.dailyBudget;
    round_->Start(round, now);
    stage_ = Stage::kImport;
    Changed();
    return true;
}

bool FullAuto::StepRound() {
    if (!round_) return false;
    switch (stage_) {
        case Stage::kImport:
            if (round_->Import()) return true;  // the next page at the next step
            if (round_->Outcome().shopLoginLapsed || round_->Outcome().marketSilent) {
                EndRound();
                return false;
            }
            stage_ = Stage::kDecide;
            return true;
        case Stage::kDecide:
            if (round_->Decide()) {
                stage_ = Stage::kPlace;
                return true;
            }
            EndRound();
            return false;
        case Stage::kPlace:
            round_->Place();
            EndRound();
            return false;
    }
    return false;
}

void FullAuto::StopRound() {
    if (!round_) return;
    // What the steps so far did is kept; the rest is not done.
    lastRound_ = round_->Outcome();
    round_.reset();
}

void FullAuto::EndRound() {
    const FullRound::Result result = round_->Outcome();
    round_.reset();
    lastRound_ = result;

    roundDay_ = ConsignmentSchedule::DayText(result.at);

    // The shop's login.
    if (result.shopLoginLapsed) {
        EnterPause(Pause::kShopLogin, charset::Gbk("全自动已暂停：店铺登陆已过期，请重新登陆店铺"));
        Changed();
        return;
    }
    // The marketplace's silence.
    if (result.marketSilent) {
        if (++marketSilent_ >= kSilentRounds) {
            EnterPause(Pause::kMarketSilent,
                       charset::Gbk("全自动已暂停：淘宝连续3轮无应答，请检查网络"));
        }
        Changed();
        return;
    }
    marketSilent_ = 0;
    if (pause_ == Pause::kMarketSilent) {
        Resume(Pause::kMarketSilent, charset::Gbk("全自动已恢复：淘宝已有应答"));
    }

    // The member site: its login, its silence.
    using Answer = FullRound::MemberAnswer;
    if (result.balanceAnswer == Answer::kLoginRefused) {
        if (!reloginTried_ && parts_.relogin) {
            reloginTried_ = true;
            if (parts_.relogin()) {
                // Logged in again: the round runs again at once.
                roundNow_ = true;
                Changed();
                return;
            }
        }
        loginsAtPause_ = parts_.memberApi != nullptr ? parts_.memberApi->Logins() : 0;
        EnterPause(Pause::kMemberLogin,
                   charset::Gbk("全自动已暂停：会员登陆已失效，请重新登陆会员"));
        Changed();
        return;
    }
    if (result.memberSilent) {
        if (++memberSilent_ >= kSilentRounds) {
            EnterPause(Pause::kMemberSilent,
                       charset::Gbk("全自动已暂停：会员站连续3轮无应答，请检查网络"));
        }
    } else if (result.balanceAnswer == Answer::kAnswered) {
        memberSilent_ = 0;
        reloginTried_ = false;
        if (pause_ == Pause::kMemberSilent) {
            Resume(Pause::kMemberSilent, charset::Gbk("全自动已恢复：会员站已有应答"));
        }
    }

    // The journal: paused when it could not be read or written; a later
    // placement that it recorded ends the pause.
    if (!result.journalError.empty()) {
        Record("journal", result.journalError);
        EnterPause(Pause::kJournal,
                   charset::Gbk("全自动已暂停：发货记录无法使用，请检查磁盘后重启程序"));
    } else if (pause_ == Pause::kJournal) {
        // The round was read and recorded whole.
        Resume(Pause::kJournal, charset::Gbk("全自动已恢复：发货记录可以使用"));
    }

    // The balance.
    if (result.balanceShort && result.balance >= 0) {
        EnterPause(Pause::kBalance, charset::Gbk("全自动已暂停：会员余额不足（余额￥") +
                                        YuanText(result.balance - result.amount) +
                                        charset::Gbk("，每单￥") + YuanText(result.unitPrice) +
                                        charset::Gbk("），请充值"));
    } else if (pause_ == Pause::kBalance && result.balance >= result.unitPrice) {
        Resume(Pause::kBalance, charset::Gbk("全自动已恢复：会员余额已足够"));
    }

    // The rows held, at most once a round; the budget reached.
    if (result.budgetReached) {
        const std::optional<std::int64_t> spent = SpentToday();
        Alert("budget" + roundDay_, charset::Gbk("全自动：今日预算已用完（已用￥") +
                                        YuanText(spent.value_or(0)) + charset::Gbk("/￥") +
                                        YuanText(settings_.dailyBudget) + charset::Gbk("）"));
    }
    // Rows held this round that no earlier message named (a held order is
    // imported and held again each round until the seller acts).
    std::vector<const FullRound::HeldRow*> fresh;
    for (const FullRound::HeldRow& row : result.held) {
        if (toldHeld_.insert(row.orderNumber.empty() ? row.line : row.orderNumber).second) {
            fresh.push_back(&row);
        }
    }
    if (!fresh.empty()) {
        std::string text =
            charset::Gbk("全自动：本轮待处理") + std::to_string(fresh.size()) + charset::Gbk("单");
        const std::size_t shown = std::min<std::size_t>(fresh.size(), 3);
        for (std::size_t i = 0; i < shown; ++i) {
            text += (i == 0 ? charset::Gbk("：") : charset::Gbk("；")) + fresh[i]->orderNumber +
                    " " + fresh[i]->reason;
        }
        if (fresh.size() > shown) text += charset::Gbk("等");
        Tell(text);
    }
    Changed();
}

void FullAuto::Record(const std::string& kind, const std::string& text) {
    if (parts_.journal) parts_.journal->RecordAutoEvent(parts_.now(), kind, text);
}

void FullAuto::EnterPause(Pause cause, const std::string& text) {
    const bool again = pause_ == cause;
    pause_ = cause;
    pauseText_ = text;
    if (!again) Record("pause", text);
    if (parts_.askForAttention) parts_.askForAttention();
    Alert(PauseKey(cause), text);
}

void FullAuto::Resume(Pause cause, const std::string& text) {
    if (pause_ != cause) return;
    pause_ = Pause::kNone;
    pauseText_.clear();
    gate_.Resume(PauseKey(cause));
    Record("resume", text);
    Tell(text);
    Changed();
}

void FullAuto::ShopLoginRenewed() {
    if (pause_ != Pause::kShopLogin) return;
    roundNow_ = true;
    Resume(Pause::kShopLogin, charset::Gbk("全自动已恢复：店铺已重新登陆"));
}

void FullAuto::ShopLoginLapsed() {
    if (!settings_.on || pause_ == Pause::kShopLogin) return;
    EnterPause(Pause::kShopLogin, charset::Gbk("全自动已暂停：店铺登陆已过期，请重新登陆店铺"));
    Changed();
}

void FullAuto::SetHeld(bool held) {
    if (held && !settings_.on) return;
    notice_.clear();
    held_ = held;
    if (held) StopRound();
    Changed();
}

void FullAuto::Alert(const std::string& key, const std::string& text) {
    if (!gate_.Pass(key, GateTime(parts_.now()))) return;
    Tell(text);
}

void FullAuto::Tell(const std::string& text) {
    std::vector<RobotSetting> robots = Robots();
    if (robots.empty()) return;
    outbox_->Queue(std::move(robots), text);
}

void FullAuto::TakeRobotResults() {
    bool changed = false;
    for (const RobotOutbox::Result& result : outbox_->TakeResults()) {
        changed = true;
        if (result.sent.delivered) {
            robotFailure_.clear();
            continue;
        }
        robotFailure_ =
            RobotKindName(result.robot.kind) + charset::Gbk("机器人 ") + result.sent.text;
        Record("robot", robotFailure_);
    }
    if (changed) Changed();
}

void FullAuto::SummaryIfDue(std::int64_t now) {
    // Once the working hours of a day with rounds ended.
    if (roundDay_.empty() || summaryDay_ == roundDay_) return;
    const std::string today = ConsignmentSchedule::DayText(now);
    if (today == roundDay_ && MinuteOfDay(now) < settings_.endMinute) return;
    summaryDay_ = roundDay_;
    if (file_) file_->Write(FullAutoSettings::SectionName(), charset::Gbk("日报"), summaryDay_);
    // The day's counts from the journal, so that a restart keeps them.
    const std::int64_t start = LocalDayStart(lastRoundAt_ != 0 ? lastRoundAt_ : now);
    std::optional<AutoDaySummary> summary;
    int shipped = 0;
    if (parts_.journal != nullptr) {
        summary = parts_.journal->AutoSummary(start, start + kDay);
        const auto days = JournalRecords(*parts_.journal).CountByDay(start, start + kDay);
        if (days && !days->empty()) shipped = days->front().shipped;
    }
    if (!summary) {
        Tell(charset::Gbk("全自动日报 ") + roundDay_ + charset::Gbk("：发货记录无法读取"));
        return;
    }
    Tell(charset::Gbk("全自动日报 ") + roundDay_ + charset::Gbk("：新单") +
         std::to_string(summary->newOrders) + charset::Gbk("，下单") +
         std::to_string(summary->ordered) + charset::Gbk("，花费￥") +
         (summary->spentError.empty() ? YuanText(summary->spent) : std::string("?")) +
         charset::Gbk("，已发货") + std::to_string(shipped) + charset::Gbk("，结果未知") +
         std::to_string(summary->unknown) + charset::Gbk("，待处理") +
         std::to_string(summary->held));
}

}  // namespace tovanu
