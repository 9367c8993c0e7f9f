#include "autopilot/RobotList.h"

#include <utility>

#include "autopilot/FullAuto.h"
#include "data/Charset.h"

namespace tovanu {

namespace {

bool IsWebAddress(const std::string& text) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix(scheme);
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

}  // namespace

RobotList::RobotList(FullAuto& full) : full_(full), robots_(full.Robots()) {}

std::string RobotList::Add(RobotKind kind, const std::string& webhook, const std::string& secret) {
    if (!IsWebAddress(webhook)) return charset::Gbk("请填写机器人地址（以http://或https://开头）");
    if (robots_.size() >= static_cast<std::size_t>(kMaxRobots)) {
        return charset::Gbk("最多只能添加") + std::to_string(kMaxRobots) + charset::Gbk("个机器人");
    }
    std::vector<RobotSetting> next = robots_;
    RobotSetting robot;
    robot.kind = kind;
    robot.webhook = webhook;
    robot.secret = secret;
    next.push_back(std::move(robot));
    return Keep(std::move(next));
}

std::string RobotList::Remove(std::size_t index) {
    if (index >= robots_.size()) return charset::Gbk("请先选择一个机器人");
    std::vector<RobotSetting> next = robots_;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
    return Keep(std::move(next));
}

std::string RobotList::Keep(std::vector<RobotSetting> robots) {
    if (!full_.SetRobots(robots)) {
        // What the file holds now.
        robots_ = full_.Robots();
        return charset::Gbk("机器人设置无法保存到Config.ini");
    }
    robots_ = full_.Robots();
    return {};
}

std::string RobotList::SecretMark(const RobotSetting& robot) {
    return robot.secret.empty() ? std::string() : charset::Gbk("已设置");
}

}  // namespace tovanu
