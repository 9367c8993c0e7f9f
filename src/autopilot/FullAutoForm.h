// What the window 全自动设置 does with its boxes, without the window: the
// settings kept shown as the boxes' texts, and 保存, which reads the boxes,
// keeps the settings through FullAuto::Apply and turns 全自动 on (after
// asking once, with the limits) or off. Texts are GBK.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovanu {

class FullAuto;
struct FullAutoSettings;

// What the window's boxes hold.
struct FullAutoEntries {
    // The chosen items of the member site's lists (their JSON texts).
    std::string giftRecord;
    std::string senderRecord;
    std::string priceCapText;     // 元, "2.00"
    std::string dailyBudgetText;  // 元
    int intervalMinutes = 30;
    // Minutes after midnight; an end of 00:00 is the day's end (24:00).
    int startMinute = 8 * 60;
    int endMinute = 23 * 60;
    bool on = false;
};

class FullAutoForm {
public:
    // "" when asked yes; the question is the text shown.
    using Confirm = std::function<bool(const std::string& question)>;

    struct Outcome {
        // "" when the settings were kept; else the message, nothing changed.
        std::string message;
        // What the window says after a save that went through.
        std::string status;
        bool on = false;  // 全自动's state afterwards
    };

    explicit FullAutoForm(FullAuto& full) : full_(full) {}

    // The boxes' texts for the settings kept, 全自动's on/off included.
    FullAutoEntries Entries() const;
    static FullAutoEntries EntriesOf(const FullAutoSettings& settings);

    // 保存: the entries checked and kept; when they turn 全自动 on, `confirm`
    // is asked once with the limits (FullAuto::ConfirmText) first.
    Outcome Save(const FullAutoEntries& entries, const Confirm& confirm);

    // The index in `records` of the item with the same `idKey` as `saved`
    // (the list may hold it with other details now); -1 when none.
    static int FindRecord(const std::vector<std::string>& records, const std::string& saved,
                          const char* idKey);

private:
    FullAuto& full_;
};

}  // namespace tovanu
