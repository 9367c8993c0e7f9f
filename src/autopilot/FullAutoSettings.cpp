#include "autopilot/FullAutoSettings.h"

#include <charconv>

#include "data/Charset.h"
#include "data/JsonDocument.h"

namespace tovanu {

namespace {

std::string Key(const char* utf8) {
    return charset::Gbk(utf8);
}

std::optional<std::int64_t> ReadInteger(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

const std::string& FullAutoSettings::SectionName() {
    static const std::string name = charset::Gbk("全自动");
    return name;
}

std::string FullAutoSettings::ClockText(int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", (minute / 60) % 100, minute % 60);
    return text;
}

std::optional<int> FullAutoSettings::ReadClock(const std::string& text) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    const auto hours = ReadInteger(text.substr(0, 2));
    const auto minutes = ReadInteger(text.substr(3, 2));
    if (!hours || !minutes || *hours < 0 || *hours > 24 || *minutes < 0 || *minutes > 59) {
        return std::nullopt;
    }
    const int minute = static_cast<int>(*hours * 60 + *minutes);
    if (minute > 24 * 60) return std::nullopt;
    return minute;
}

FullAutoSettings FullAutoSettings::Load(const ProfileFile& mainFile) {
    FullAutoSettings s;
    const std::string& section = SectionName();
    s.on = mainFile.Read(section, Key("开启")) == "1";
    s.giftRecord = mainFile.Read(section, Key("礼品"));
    s.senderRecord = mainFile.Read(section, Key("发货地址"));
    if (const auto cap = ReadInteger(mainFile.Read(section, Key("单价上限")))) s.priceCap = *cap;
    if (const auto budget = ReadInteger(mainFile.Read(section, Key("每日预算")))) {
        s.dailyBudget = *budget;
    }
    if (const auto interval = ReadInteger(mainFile.Read(section, Key("间隔")))) {
        s.intervalMinutes = static_cast<int>(*interval);
    }
    if (const auto start = ReadClock(mainFile.Read(section, Key("开始时间"))))
        s.startMinute = *start;
    if (const auto end = ReadClock(mainFile.Read(section, Key("结束时间")))) s.endMinute = *end;
    return s;
}

bool FullAutoSettings::Save(ProfileFile& mainFile) const {
    const std::string& section = SectionName();
    bool ok = mainFile.Write(section, Key("开启"), on ? "1" : "0");
    ok = mainFile.Write(section, Key("礼品"), giftRecord) && ok;
    ok = mainFile.Write(section, Key("发货地址"), senderRecord) && ok;
    ok = mainFile.Write(section, Key("单价上限"), std::to_string(priceCap)) && ok;
    ok = mainFile.Write(section, Key("每日预算"), std::to_string(dailyBudget)) && ok;
    ok = mainFile.Write(section, Key("间隔"), std::to_string(intervalMinutes)) && ok;
    ok = mainFile.Write(section, Key("开始时间"), ClockText(startMinute)) && ok;
    ok = mainFile.Write(section, Key("结束时间"), ClockText(endMinute)) && ok;
    return ok;
}

std::string FullAutoSettings::Check() const {
    JsonDocument gift;
    if (giftRecord.empty() || !gift.Parse(giftRecord) || gift.GetText("item_id").empty()) {
        return charset::Gbk("请选择礼品类型");
    }
    JsonDocument sender;
    if (senderRecord.empty() || !sender.Parse(senderRecord) ||
        sender.GetText("address_id").empty()) {
        return charset::Gbk("请选择发货地址");
    }
    if (priceCap <= 0) return charset::Gbk("单价上限须大于0元");
    if (dailyBudget <= 0) return charset::Gbk("每日预算须大于0元");
    if (dailyBudget < priceCap) return charset::Gbk("每日预算不能少于单价上限");
    if (intervalMinutes < kMinInterval || intervalMinutes > kMaxInterval) {
        return charset::Gbk("间隔须在5到120分钟之间");
    }
    if (startMinute < 0 || endMinute > 24 * 60 || startMinute >= endMinute) {
        return charset::Gbk("工作时间的开始须早于结束");
    }
    return {};
}

std::string FullAutoSettings::GiftName() const {
    JsonDocument gift;
    gift.Parse(giftRecord);
    return gift.GetText("lipin");
}

std::string FullAutoSettings::GiftPriceText() const {
    JsonDocument gift;
    gift.Parse(giftRecord);
    return gift.GetText("price");
}

std::string FullAutoSettings::SenderName() const {
    JsonDocument sender;
    sender.Parse(senderRecord);
    return sender.GetText("consignee");
}

}  // namespace tovanu
