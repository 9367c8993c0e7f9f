/*
 * Decides when a consignment round is due, gathers its rows and drives a ConsignmentRun over them.
 * Control passes from Due to BeginRound, which asks the member site and sets up the run, then
 * through the run's steps to FinishRound, which writes the status, plans the next round or pauses,
 * and records the round. A live run_ marks a round as running, while on_, paused_ and
 * manualRunning_ hold back the next one.
 */
#include "shipping/ConsignmentSchedule.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "data/Charset.h"
#include "data/LocalTime.h"
#include "journal/ShipmentJournal.h"
#include "member/OrderQuery.h"
#include "shipping/GiftOrderList.h"

namespace tovanu {

namespace {

// The order time's cell of a row.
constexpr int kTimeColumn = 7;

// The member site's "2026-12-15 17:30:12", local; none for another form.
std::optional<std::int64_t> SiteTime(const std::string& text) {
    std::tm local{};
    char end = 0;
    // The final %c catches text after the seconds: exactly six conversions means the whole form
    // matched, seven that something follows, fewer that a part is missing.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &local.tm_year, &local.tm_mon,
                    &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec, &end) != 6) {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11; the -1
    // below lets mktime work out daylight time.
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    if (at == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(at);
}

}  // namespace

std::string ConsignmentSchedule::ClockText(std::int64_t at) {
    const std::tm local = LocalTime(at);
    char text[8];
    // The remainders keep each field to two digits, so the text fits its buffer.
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour % 100, local.tm_min % 100);
    return text;
}

std::string ConsignmentSchedule::DayText(std::int64_t at) {
    const std::tm local = LocalTime(at);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", (local.tm_year + 1900) % 10000,
                  (local.tm_mon + 1) % 100, local.tm_mday % 100);
    return text;
}

void ConsignmentSchedule::SetInterval(int minutes) {
    interval_ = std::clamp(minutes, kMinInterval, kMaxInterval);
    // A paused schedule stays paused: only a new login ends that.
    if (!on_ || paused_ || RoundRunning()) return;
    nextAt_ = parts_.now() + interval_ * parts_.minuteSeconds;
    status_ = charset::Gbk("自动发货：每") + std::to_string(interval_) + charset::Gbk("分钟") +
              NextText();
}

void ConsignmentSchedule::SetOn(bool on) {
    // Switching on twice must not push the planned round back or lift a pause.
    if (on == on_) return;
    on_ = on;
    paused_ = false;
    if (!on) {
        // This only flags the run: RoundRunning() stays true until its next step ends it and
        // FinishRound clears run_.
        StopRound();
        status_.clear();
        return;
    }
    nextAt_ = parts_.now() + interval_ * parts_.minuteSeconds;
    // Switched on before midnight: the first round after it writes the day's report.
    if (lastRoundDay_.empty()) lastRoundDay_ = DayText(parts_.now());
    status_ = charset::Gbk("自动发货：已开启") + NextText();
}

std::optional<std::int64_t> ConsignmentSchedule::NextRoundAt() const {
    if (!on_ || paused_) return std::nullopt;
    return nextAt_;
}

bool ConsignmentSchedule::Due() const {
    if (!on_ || paused_ || manualRunning_ || RoundRunning()) return false;
    // nextAt_ does not move during a manual run, so an overdue round starts at the first check
    // after it.
    return parts_.now() >= nextAt_;
}

bool ConsignmentSchedule::RunIfDue(ConsignmentScheduleView& view) {
    if (!Due()) return false;
    // A round that was over at once still counts as one that ran.
    if (!BeginRound(view)) return true;
    ConsignmentRun& run = *run_;
    while (run.Step()) {
        if (!view.Pause(pauseMs_)) break;
    }
    // The window (and this schedule with it) may be gone.
    if (view.Gone()) return true;
    FinishRound();
    return true;
}

bool ConsignmentSchedule::BeginRoundIfDue(ConsignmentScheduleView& view) {
    if (!Due()) return false;
    BeginRound(view);
    return true;
}

bool ConsignmentSchedule::StepRound() {
    if (run_ == nullptr) return false;
    // Step also returns true after the last row, so a round of 3 rows that nothing cuts short
    // takes 4 calls, the fourth finishing it.
    if (run_->Step()) return true;
    FinishRound();
    return false;
}

void ConsignmentSchedule::SetManualRunning(bool running) {
    manualRunning_ = running;
}

void ConsignmentSchedule::LoginRenewed() {
    // Without a pause to lift, a new login leaves the planned time alone.
    if (!on_ || !paused_) return;
    paused_ = false;
    nextAt_ = parts_.now();
    status_ = charset::Gbk("自动发货：店铺已重新登陆，继续发货");
}

void ConsignmentSchedule::StopRound() {
    if (run_ != nullptr) run_->Stop();
}

std::string ConsignmentSchedule::NextText() const {
    return charset::Gbk("；下次 ") + ClockText(nextAt_);
}

void ConsignmentSchedule::PlanNext() {
    const std::int64_t step = static_cast<std::int64_t>(interval_) * parts_.minuteSeconds;
    // Counted from the round's start, so its length does not shift the rhythm, and times already
    // past are dropped: a 10-minute round begun at 17:40 and ended at 18:03 is followed by 18:10.
    // The loop ends only if the step is positive, so minuteSeconds must be above 0.
    nextAt_ = roundStartedAt_ + step;
    const std::int64_t now = parts_.now();
    while (nextAt_ <= now)
        nextAt_ += step;
}

std::string ConsignmentSchedule::WithReport(std::string text) const {
    return roundReport_.empty() ? text : text + charset::Gbk("。") + roundReport_;
}

bool ConsignmentSchedule::BeginRound(ConsignmentScheduleView& view) {
    const std::int64_t startedAt = parts_.now();
    roundStartedAt_ = startedAt;
    const std::string clock = ClockText(startedAt);

    // The first round of a new day writes the day before's report.
    roundReport_.clear();
    const std::string today = DayText(startedAt);
    if (!lastRoundDay_.empty() && lastRoundDay_ != today && parts_.writeReport) {
        roundReport_ = parts_.writeReport(DayText(startedAt - 24 * 3600));
    }
    // Set before the query, so a round skipped for want of an answer also uses up the day's
    // report; later rounds that day do not write it again.
    lastRoundDay_ = today;

    // A day back is the default, and the bound below can only move it forward: a bound two hours
    // old starts the list two hours and 60 seconds back, one three days old leaves the day.
    std::int64_t from = startedAt - 24 * 3600;
    // The orders before the last answer's oldest open one were done with.
    if (settledBefore_) from = std::max(from, *settledBefore_ - kListMargin);
    if (parts_.journal != nullptr) {
        // Applied after the bound, so that an unshipped order in the journal is not cut off by it:
        // if the oldest is two days old, the list starts there.
        if (const auto oldest = parts_.journal->OldestUnshippedSince(startedAt - kLookBack)) {
            from = std::min(from, *oldest);
        }
    }
    const JsonDocument reply =
        parts_.queryOrders ? parts_.queryOrders(OrderQueryFields(from, startedAt)) : JsonDocument();
    GiftOrderList list = ReadGiftOrderList(reply);
    if (list.reply == GiftOrderList::Reply::kNoAnswer) {
        const std::string note = charset::Gbk("会员站没有回应，本轮跳过");
        roundMessage_ = note;
        // Must come before NextText, which quotes nextAt_. No run is created on this path, and
        // settledBefore_ keeps its value for the next query.
        PlanNext();
        status_ = WithReport(charset::Gbk("自动发货：") + clock + " " + note + NextText());
        EndRound(startedAt, 0, 0, note);
        return false;
    }

    std::vector<BatchOrderRow>& rows = list.rows;
    if (parts_.journal != nullptr) ApplyRecordedOutcomes(rows, *parts_.journal, startedAt);
    std::vector<ConsignmentItem> items;
    int noTracking = 0;
    // The oldest order still to ship and the newest, by the site's times.
    std::optional<std::int64_t> oldestOpen, newest;
    bool timesRead = list.reply == GiftOrderList::Reply::kRows;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        BatchOrderRow& row = rows[static_cast<std::size_t>(i)];
        auto& cells = row.cells;
        const bool awaitsTracking = cells[BatchOrderRow::kSyncColumn] == NoTrackingText();
        if (awaitsTracking) ++noTracking;
        // A recorded outcome that cannot be retried settles the row: it is neither sent again nor
        // allowed to hold back the next list's start.
        const bool recordedFinal = row.outcome && !IsRetryable(*row.outcome);
        // A row still waiting for its tracking number is open although it cannot be sent yet;
        // otherwise the next list could start after it and miss the number when it comes.
        const bool open = !cells[BatchOrderRow::kTradeColumn].empty() && !recordedFinal &&
                          (awaitsTracking || !cells[BatchOrderRow::kTrackingColumn].empty());
        if (const std::optional<std::int64_t> placed = SiteTime(cells[kTimeColumn])) {
            newest = std::max(newest.value_or(*placed), *placed);
            if (open) oldestOpen = std::min(oldestOpen.value_or(*placed), *placed);
        } else {
            timesRead = false;
        }
        if (cells[BatchOrderRow::kTrackingColumn].empty() ||
            cells[BatchOrderRow::kTradeColumn].empty() || recordedFinal) {
            continue;
        }
        // What remains is unsent or retryable; clearing the old outcome shows it as waiting again.
        row.outcome.reset();
        cells[BatchOrderRow::kSyncColumn] = WaitingSyncText();
        items.push_back(
            {i,
             {cells[BatchOrderRow::kCourierColumn], cells[BatchOrderRow::kTrackingColumn],
              cells[BatchOrderRow::kTradeColumn]}});
    }
    // An answer without rows leaves the last bound as it was.
    if (!timesRead) {
        // A row with an unreadable time might be the oldest open one, so no bound can be trusted
        // and the next round goes back to the default.
        if (list.reply == GiftOrderList::Reply::kRows) settledBefore_.reset();
    } else {
        // With orders at 10:00 shipped, 11:00 open and 12:00 shipped, the bound is 11:00 and the
        // next list may start at 10:59; with all three shipped it is 12:00.
        settledBefore_ = oldestOpen ? oldestOpen : newest;
    }
    // Taken before rows and items are moved away below.
    const int passedOver = static_cast<int>(rows.size() - items.size());
    view.ShowRoundRows(std::move(rows));

    view_ = &view;
    // Created even when items is empty; the first step then ends the round through FinishRound as
    // usual.
    run_ = std::make_unique<ConsignmentRun>(parts_.consign, view, pauseMs_);
    run_->Begin(std::move(items), passedOver, noTracking);
    return true;
}

void ConsignmentSchedule::FinishRound() {
    if (run_ == nullptr) return;
    const ConsignmentRun::Result result = run_->Finish();
    // The result is a copy, so the run can go now. With run_ and view_ cleared first, the schedule
    // no longer counts as running a round when the journal and the view are called below.
    run_.reset();
    ConsignmentScheduleView* view = view_;
    view_ = nullptr;
    const std::int64_t startedAt = roundStartedAt_;
    const std::string clock = ClockText(startedAt);
    roundMessage_ = result.message;
    const int shipped = result.tally.Shipped();
    const int failed = result.tally.Failed();
    if (result.loginExpired) {
        // No next round is planned here; LoginRenewed sets the time when it lifts the pause.
        paused_ = true;
        const std::string note = charset::Gbk("店铺登陆已过期");
        status_ = WithReport(charset::Gbk("店铺登陆已过期（") + clock +
                             charset::Gbk("），请重新登陆店铺后继续"));
        EndRound(startedAt, shipped, failed, note);
        // Called last, once the status and the journal entry are in place.
        if (view != nullptr) view->AskForAttention();
        return;
    }
    // Planned before the status is built, since NextText reads the new time.
    PlanNext();
    const std::string counts = result.tally.ShortCounts();
    const std::string stopped = result.stopped ? charset::Gbk("本轮已停止：") : std::string();
    status_ = WithReport(charset::Gbk("自动发货：") + clock + " " + stopped + counts + NextText());
    EndRound(startedAt, shipped, failed, result.stopped ? charset::Gbk("本轮已停止") : "");
}

void ConsignmentSchedule::EndRound(std::int64_t startedAt, int shipped, int failed,
                                   const std::string& note) {
    if (parts_.journal == nullptr) return;
    parts_.journal->RecordRound(startedAt, parts_.now(), shipped, failed, note);
}

}  // namespace tovanu
