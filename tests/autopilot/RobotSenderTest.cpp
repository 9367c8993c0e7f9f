// Messages sent through the request routine to the simulator's group
// robots, which check each signature with the secret the test set.
#include "autopilot/RobotSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "data/Events.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

using namespace std::chrono_literals;

// 发货失败 in GBK.
const std::string kText = "\xB7\xA2\xBB\xF5\xCA\xA7\xB0\xDC";

struct RobotCase {
    const char* name;
    RobotKind kind;
    const char* robot;  // the simulator's path under /robot/
    const char* query;
    const char* robotSecret;   // what the simulator checks against
    const char* senderSecret;  // what the sender signs with
    bool delivered;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const RobotCase& c) {
    return out << c.name;
}

class RobotSenderTest : public testing::Test {
protected:
    void SetUp() override {
        sim::SimulatorOptions options;
        options.marketPort = -1;
        options.replyHeld = [this](const sim::HeldReply&) { held_ = true; };
        sim_ = std::make_unique<sim::Simulator>(std::move(options));
        ASSERT_TRUE(sim_->Start());
    }

    std::string Url(const std::string& robot, const std::string& query) const {
        return "http://127.0.0.1:" + std::to_string(sim_->MemberPort()) + "/robot/" + robot + query;
    }

    std::unique_ptr<sim::Simulator> sim_;
    std::atomic<bool> held_{false};
};

class RobotSendCaseTest : public RobotSenderTest, public testing::WithParamInterface<RobotCase> {};

TEST_P(RobotSendCaseTest, MessageArrivesOnceAndTheRobotsVerdictReachesTheCaller) {
    const RobotCase& c = GetParam();
    sim_->Robots().SetSecret(c.robot, c.robotSecret);
    const RobotSetting robot{1, c.kind, Url(c.robot, c.query), c.senderSecret};

    const RobotSendResult result = RobotSender::Send(robot, kText);

    EXPECT_EQ(result.delivered, c.delivered);
    EXPECT_EQ(result.text, c.text);
    const auto deliveries = sim_->Robots().Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].robot, c.robot);
    EXPECT_EQ(deliveries[0].text, kText);
    EXPECT_EQ(deliveries[0].signChecked, std::string(c.robotSecret) != "");
    EXPECT_EQ(deliveries[0].accepted, c.delivered);
}

// The same exchange from a thread of its own, on a handle of its own.
TEST_P(RobotSendCaseTest, OffTheGuiThreadTheVerdictIsTheSame) {
    const RobotCase& c = GetParam();
    sim_->Robots().SetSecret(c.robot, c.robotSecret);
    const RobotSetting robot{1, c.kind, Url(c.robot, c.query), c.senderSecret};

    RobotSendResult result;
    std::thread worker([&] { result = RobotSender::SendOffThread(robot, kText); });
    worker.join();

    EXPECT_EQ(result.delivered, c.delivered);
    EXPECT_EQ(result.text, c.text);
    const auto deliveries = sim_->Robots().Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].text, kText);
    EXPECT_EQ(deliveries[0].accepted, c.delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Robots, RobotSendCaseTest,
    testing::Values(
        RobotCase{"WeCom", RobotKind::WeCom, "wecom", "?key=k1", "", "", true, "ok"},
        RobotCase{"DingTalkSigned", RobotKind::DingTalk, "dingtalk", "?access_token=t1", "SECding1",
                  "SECding1", true, "ok"},
        RobotCase{"FeishuSigned", RobotKind::Feishu, "feishu", "", "feishu1", "feishu1", true,
                  "success"},
        RobotCase{"DingTalkWrongSecret", RobotKind::DingTalk, "dingtalk", "?access_token=t1",
                  "SECding1", "SECother", false, "310000 sign not match"},
        RobotCase{"DingTalkUnsigned", RobotKind::DingTalk, "dingtalk", "?access_token=t1",
                  "SECding1", "", false, "310000 sign not match"},
        RobotCase{"FeishuWrongSecret", RobotKind::Feishu, "feishu", "", "feishu1", "feishu2", false,
                  "19021 sign match fail or timestamp is not within one hour from current time"}),
    [](const testing::TestParamInfo<RobotCase>& info) { return std::string(info.param.name); });

TEST_F(RobotSenderTest, RobotThatNeverAnswersFailsTheSendWithinItsShortLimit) {
    sim_->Member().HoldReplyAfterHandling("/robot/wecom", 1);
    const RobotSetting robot{1, RobotKind::WeCom, Url("wecom", "?key=k1"), ""};

    const auto start = std::chrono::steady_clock::now();
    const RobotSendResult result = RobotSender::Send(robot, kText);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE(result.delivered);
    EXPECT_EQ(result.text.substr(0, 3), "712");
    // Its own limit (4 s), far below the routine's default of 120 s; the
    // margin is for a loaded machine.
    EXPECT_LT(took, 15s);
    EXPECT_TRUE(held_);
    // The robot had the message before its answer was held.
    const auto deliveries = sim_->Robots().Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].text, kText);
}

// Off the GUI thread a robot that never answers ends the send within its
// limit, and the wait never runs the GUI's waiting hook from that thread.
TEST_F(RobotSenderTest, OffThreadSendNeverRunsTheWaitingHook) {
    std::atomic<int> hookCalls{0};
    const ScopedHook<&SetWaitingPumpHook> hook([&] { ++hookCalls; });
    sim_->Member().HoldReplyAfterHandling("/robot/wecom", 1);
    const RobotSetting robot{1, RobotKind::WeCom, Url("wecom", "?key=k1"), ""};

    RobotSendResult result;
    std::thread worker([&] { result = RobotSender::SendOffThread(robot, kText); });
    worker.join();

    EXPECT_FALSE(result.delivered);
    EXPECT_EQ(result.text.substr(0, 3), "712");
    EXPECT_TRUE(held_);
    EXPECT_EQ(hookCalls.load(), 0);
}

}  // namespace
}  // namespace tovanu
