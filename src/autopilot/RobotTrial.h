// 测试通知: one test message to one robot on a worker thread of its own
// (RobotSender::SendOffThread, within its short limit), so the window that
// asked keeps answering while the robot takes its time. The robot's answer
// is handed to `done` on the worker thread; the owner moves it to its own
// thread. Destroying the trial waits for the send under way to end.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "autopilot/RobotSender.h"
#include "settings/RobotSettings.h"

namespace tovanu {

class RobotTrial {
public:
    using Send = std::function<RobotSendResult(const RobotSetting& robot, const std::string& text)>;
    using Done = std::function<void(const RobotSendResult& answer)>;

    // `send` runs on the worker thread; empty: RobotSender::SendOffThread.
    explicit RobotTrial(Send send = {});
    ~RobotTrial();
    RobotTrial(const RobotTrial&) = delete;
    RobotTrial& operator=(const RobotTrial&) = delete;

    // Sends the test message; false (and nothing sent) while one is under way.
    bool Start(const RobotSetting& robot, Done done);
    bool Running() const { return running_; }

    // The message sent (GBK).
    static std::string MessageText();
    // What the window shows for the robot's answer (GBK):
    // "测试通知已送达，机器人回复：ok", "测试通知未送达：310000 sign not match".
    static std::string AnswerText(const RobotSendResult& answer);
    // What it shows meanwhile.
    static std::string WaitText();

private:
    Send send_;
    std::atomic<bool> running_{false};
    std::thread worker_;
};

}  // namespace tovanu
