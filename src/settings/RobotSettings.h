// The group robots that hear of the program's alerts, kept in [通知] of the
// main settings file: 机器人N类型 (企业微信, 钉钉 or 飞书), 机器人N地址 (the
// webhook URL) and 机器人N密钥 (the signing secret, stored scrambled like the
// remembered password). Names and values are GBK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/ProfileFile.h"

namespace tovanu {

enum class RobotKind { WeCom, DingTalk, Feishu };

struct RobotSetting {
    int slot = 0;  // N of the keys, from 1
    RobotKind kind = RobotKind::WeCom;
    std::string webhook;
    std::string secret;  // plain text; empty when the robot signs nothing
};

inline constexpr int kMaxRobots = 5;

const std::string& NoticeSectionName();
// 企业微信, 钉钉, 飞书.
std::string RobotKindName(RobotKind kind);

// The robots of slots 1 to kMaxRobots that have an address and a known
// kind, in slot order. A secret that does not unscramble reads empty.
std::vector<RobotSetting> LoadRobotSettings(const ProfileFile& mainFile);

// Writes the three keys of `robot.slot` (1 to kMaxRobots), the secret
// scrambled; false when the slot is out of range or a write failed.
bool StoreRobotSetting(ProfileFile& mainFile, const RobotSetting& robot);

}  // namespace tovanu
