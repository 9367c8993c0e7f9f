// The seller's limits for 全自动, kept in [全自动] of the run directory's
// Config.ini (GBK): 开启 (1/0), 礼品 and 发货地址 (the JSON texts of the
// member site's list items, as the workspace page keeps them), 单价上限 and
// 每日预算 (in 分), 间隔 (minutes), 开始时间 and 结束时间 (the working
// hours, "08:00" and "23:00"). The robots stay in [通知].
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/ProfileFile.h"

namespace tovanu {

struct FullAutoSettings {
    static constexpr int kMinInterval = 5;
    static constexpr int kMaxInterval = 120;

    bool on = false;
    std::string giftRecord;
    std::string senderRecord;
    std::int64_t priceCap = 0;     // per order, in 分
    std::int64_t dailyBudget = 0;  // in 分
    int intervalMinutes = 30;
    int startMinute = 8 * 60;  // minutes after midnight
    int endMinute = 23 * 60;

    // [全自动]
    static const std::string& SectionName();

    // What the file holds; a missing or unreadable value keeps its default.
    static FullAutoSettings Load(const ProfileFile& mainFile);
    // Writes every key; false when a write failed.
    bool Save(ProfileFile& mainFile) const;

    // The GBK message for the first bad value, "" when every one is sound.
    std::string Check() const;

    // "08:00" for 480; "HH:MM" read back, none for anything else.
    static std::string ClockText(int minute);
    static std::optional<int> ReadClock(const std::string& text);
    // The gift's name and price, the sender's name, from their records (GBK).
    std::string GiftName() const;
    std::string GiftPriceText() const;  // "1.50", "" when none
    std::string SenderName() const;

    bool operator==(const FullAutoSettings&) const = default;
};

}  // namespace tovanu
