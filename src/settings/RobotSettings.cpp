#include "settings/RobotSettings.h"

#include <optional>

#include "data/Charset.h"
#include "settings/Scrambler.h"

namespace tovanu {
namespace {

std::string SlotKey(int slot, std::string_view what) {
    return charset::Gbk("机器人") + std::to_string(slot) + std::string(what);
}

std::optional<RobotKind> KindNamed(std::string_view name) {
    for (const RobotKind kind : {RobotKind::WeCom, RobotKind::DingTalk, RobotKind::Feishu}) {
        if (name == RobotKindName(kind)) return kind;
    }
    return std::nullopt;
}

}  // namespace

const std::string& NoticeSectionName() {
    static const std::string name = charset::Gbk("通知");
    return name;
}

std::string RobotKindName(RobotKind kind) {
    switch (kind) {
        case RobotKind::WeCom:
            return charset::Gbk("企业微信");
        case RobotKind::DingTalk:
            return charset::Gbk("钉钉");
        case RobotKind::Feishu:
            return charset::Gbk("飞书");
    }
    return {};
}

std::vector<RobotSetting> LoadRobotSettings(const ProfileFile& mainFile) {
    std::vector<RobotSetting> robots;
    const std::string& section = NoticeSectionName();
    for (int slot = 1; slot <= kMaxRobots; ++slot) {
        const auto kind = KindNamed(mainFile.Read(section, SlotKey(slot, charset::Gbk("类型"))));
        std::string webhook = mainFile.Read(section, SlotKey(slot, charset::Gbk("地址")));
        if (!kind || webhook.empty()) continue;
        RobotSetting robot;
        robot.slot = slot;
        robot.kind = *kind;
        robot.webhook = std::move(webhook);
        const std::string stored = mainFile.Read(section, SlotKey(slot, charset::Gbk("密钥")));
        if (!stored.empty()) robot.secret = UnscrambleText(stored, config::kScrambleKey);
        robots.push_back(std::move(robot));
    }
    return robots;
}

bool StoreRobotSetting(ProfileFile& mainFile, const RobotSetting& robot) {
    if (robot.slot < 1 || robot.slot > kMaxRobots) return false;
    const std::string& section = NoticeSectionName();
    const std::string secret =
        robot.secret.empty() ? std::string() : ScrambleText(robot.secret, config::kScrambleKey);
    bool written = mainFile.Write(section, SlotKey(robot.slot, charset::Gbk("类型")),
                                  RobotKindName(robot.kind));
    written = mainFile.Write(section, SlotKey(robot.slot, charset::Gbk("地址")), robot.webhook) &&
              written;
    written = mainFile.Write(section, SlotKey(robot.slot, charset::Gbk("密钥")), secret) && written;
    return written;
}

}  // namespace tovanu
