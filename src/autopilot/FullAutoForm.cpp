#include "autopilot/FullAutoForm.h"

#include <optional>

#include "autopilot/FullAuto.h"
#include "autopilot/FullAutoSettings.h"
#include "data/Charset.h"
#include "data/JsonDocument.h"
#include "data/YuanAmount.h"

namespace tovanu {

namespace {

constexpr int kDayEnd = 24 * 60;

}  // namespace

FullAutoEntries FullAutoForm::EntriesOf(const FullAutoSettings& s) {
    FullAutoEntries e;
    e.giftRecord = s.giftRecord;
    e.senderRecord = s.senderRecord;
    e.priceCapText = s.priceCap > 0 ? YuanText(s.priceCap) : std::string();
    e.dailyBudgetText = s.dailyBudget > 0 ? YuanText(s.dailyBudget) : std::string();
    e.intervalMinutes = s.intervalMinutes;
    e.startMinute = s.startMinute;
    e.endMinute = s.endMinute % kDayEnd;
    e.on = s.on;
    return e;
}

FullAutoEntries FullAutoForm::Entries() const {
    return EntriesOf(full_.Settings());
}

FullAutoForm::Outcome FullAutoForm::Save(const FullAutoEntries& e, const Confirm& confirm) {
    Outcome outcome;
    outcome.on = full_.On();
    FullAutoSettings next = full_.Settings();
    next.giftRecord = e.giftRecord;
    next.senderRecord = e.senderRecord;
    const std::optional<std::int64_t> cap = FenFromYuanText(e.priceCapText);
    if (!cap) {
        outcome.message = charset::Gbk("单价上限请填写金额（元），如2.00");
        return outcome;
    }
    const std::optional<std::int64_t> budget = FenFromYuanText(e.dailyBudgetText);
    if (!budget) {
        outcome.message = charset::Gbk("每日预算请填写金额（元），如100.00");
        return outcome;
    }
    next.priceCap = *cap;
    next.dailyBudget = *budget;
    next.intervalMinutes = e.intervalMinutes;
    next.startMinute = e.startMinute;
    next.endMinute = e.endMinute == 0 ? kDayEnd : e.endMinute;
    if (std::string refused = full_.Apply(next); !refused.empty()) {
        outcome.message = std::move(refused);
        return outcome;
    }
    if (e.on && !full_.On()) {
        // Asked once, with the limits just kept.
        if (confirm(FullAuto::ConfirmText(full_.Settings())) && full_.SetOn(true)) {
            outcome.status = charset::Gbk("设置已保存，全自动已开启");
        } else {
            outcome.status = charset::Gbk("设置已保存，全自动未开启");
        }
    } else if (!e.on && full_.On()) {
        full_.SetOn(false);
        outcome.status = charset::Gbk("设置已保存，全自动已关闭");
    } else {
        outcome.status = charset::Gbk("设置已保存");
    }
    outcome.on = full_.On();
    return outcome;
}

int FullAutoForm::FindRecord(const std::vector<std::string>& records, const std::string& saved,
                             const char* idKey) {
    JsonDocument wanted;
    if (saved.empty() || !wanted.Parse(saved)) return -1;
    const std::string id = wanted.GetText(idKey);
    if (id.empty()) return -1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        JsonDocument item;
        if (item.Parse(records[i]) && item.GetText(idKey) == id) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace tovanu
