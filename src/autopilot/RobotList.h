// The group robots as the window 全自动设置 edits them, without the window:
// each added or removed robot is kept at once through FullAuto::SetRobots
// (the secret scrambled in Config.ini). A secret is never given back as
// text to show: a row says only whether one is set. Texts are GBK.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings/RobotSettings.h"

namespace tovanu {

class FullAuto;

class RobotList {
public:
    // The robots kept.
    explicit RobotList(FullAuto& full);

    const std::vector<RobotSetting>& Robots() const { return robots_; }

    // "" when the robot was added and kept; else the message, nothing changed.
    std::string Add(RobotKind kind, const std::string& webhook, const std::string& secret);
    // "" when the robot at `index` was removed and the rest kept.
    std::string Remove(std::size_t index);

    // A row's third column: "已设置" with a secret, "" without.
    static std::string SecretMark(const RobotSetting& robot);

private:
    std::string Keep(std::vector<RobotSetting> robots);

    FullAuto& full_;
    std::vector<RobotSetting> robots_;
};

}  // namespace tovanu
