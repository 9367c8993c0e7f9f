#include "autopilot/RobotTrial.h"

#include <utility>

#include "data/Charset.h"

namespace tovanu {

RobotTrial::RobotTrial(Send send) : send_(std::move(send)) {
    if (!send_) {
        send_ = [](const RobotSetting& robot, const std::string& text) {
            return RobotSender::SendOffThread(robot, text);
        };
    }
}

RobotTrial::~RobotTrial() {
    if (worker_.joinable()) worker_.join();
}

bool RobotTrial::Start(const RobotSetting& robot, Done done) {
    if (running_) return false;
    if (worker_.joinable()) worker_.join();
    running_ = true;
    worker_ = std::thread([this, robot, done = std::move(done)] {
        const RobotSendResult answer = send_(robot, MessageText());
        running_ = false;
        done(answer);
    });
    return true;
}

std::string RobotTrial::MessageText() {
    return charset::Gbk("全自动测试通知：收到这条消息说明机器人设置正确");
}

std::string RobotTrial::AnswerText(const RobotSendResult& answer) {
    if (answer.delivered) return charset::Gbk("测试通知已送达，机器人回复：") + answer.text;
    return charset::Gbk("测试通知未送达：") + answer.text;
}

std::string RobotTrial::WaitText() {
    return charset::Gbk("正在发送测试通知，请稍候…");
}

}  // namespace tovanu
