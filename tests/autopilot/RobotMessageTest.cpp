// The robots' request formats against values worked out by hand with
// Python's hmac module, and the reading of their answers.
#include "autopilot/RobotMessage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tovanu {
namespace {

// 发货失败 in GBK and in UTF-8.
const std::string kGbkText = "\xB7\xA2\xBB\xF5\xCA\xA7\xB0\xDC";
const std::string kUtf8Text = "\xE5\x8F\x91\xE8\xB4\xA7\xE5\xA4\xB1\xE8\xB4\xA5";
constexpr std::int64_t kNowMs = 1735689600000;

RobotSetting Robot(RobotKind kind, std::string webhook, std::string secret) {
    return {1, kind, std::move(webhook), std::move(secret)};
}

TEST(RobotMessageTest, WeComPostsTheTextToItsWebhook) {
    const auto request =
        BuildRobotRequest(Robot(RobotKind::WeCom, "https://h/send?key=k", ""), kGbkText, kNowMs);
    EXPECT_EQ(request.url, "https://h/send?key=k");
    EXPECT_EQ(request.body, R"({"msgtype":"text","text":{"content":")" + kUtf8Text + "\"}}");
}

TEST(RobotMessageTest, DingTalkSignsTheUrlWithTimestampInMilliseconds) {
    const auto request = BuildRobotRequest(
        Robot(RobotKind::DingTalk, "https://h/robot/send?access_token=t", "SECabc123"), kGbkText,
        kNowMs);
    EXPECT_EQ(request.url,
              "https://h/robot/send?access_token=t&timestamp=1735689600000"
              "&sign=nfTEc4GSHv%2FnLzuNl15vBlNo4eNd3FTTAjC3tJ45qz8%3D");
    EXPECT_EQ(request.body, R"({"msgtype":"text","text":{"content":")" + kUtf8Text + "\"}}");
}

TEST(RobotMessageTest, FeishuSignsTheBodyWithTimestampInSeconds) {
    const auto request = BuildRobotRequest(
        Robot(RobotKind::Feishu, "https://h/hook/x", "SECabc123"), kGbkText, kNowMs);
    EXPECT_EQ(request.url, "https://h/hook/x");
    EXPECT_EQ(request.body, R"({"timestamp":"1735689600",)"
                            R"("sign":"I2Hp3OY8zxSP/heFXtS99Q39rOrBpk15maLUh+UVWq8=",)"
                            R"("msg_type":"text","content":{"text":")" +
                                kUtf8Text + "\"}}");
}

struct AnswerCase {
    const char* name;
    RobotKind kind;
    const char* body;
    bool accepted;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    return out << c.name;
}

class RobotAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(RobotAnswerTest, ReadsTheRobotsVerdict) {
    const AnswerCase& c = GetParam();
    const RobotAnswer answer = ReadRobotAnswer(c.kind, c.body);
    EXPECT_EQ(answer.accepted, c.accepted);
    EXPECT_EQ(answer.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RobotAnswerTest,
    testing::Values(
        AnswerCase{"WeComOk", RobotKind::WeCom, R"({"errcode":0,"errmsg":"ok"})", true, "ok"},
        AnswerCase{"WeComBadKey", RobotKind::WeCom,
                   R"({"errcode":93000,"errmsg":"invalid webhook url"})", false,
                   "93000 invalid webhook url"},
        AnswerCase{"DingTalkSignNotMatch", RobotKind::DingTalk,
                   R"({"errcode":310000,"errmsg":"sign not match"})", false,
                   "310000 sign not match"},
        AnswerCase{"FeishuSuccess", RobotKind::Feishu, R"({"code":0,"data":{},"msg":"success"})",
                   true, "success"},
        AnswerCase{"FeishuOlderStatusCode", RobotKind::Feishu,
                   R"({"StatusCode":0,"StatusMessage":"success"})", true, "success"},
        AnswerCase{"FeishuSignFail", RobotKind::Feishu, R"({"code":19021,"msg":"sign match fail"})",
                   false, "19021 sign match fail"},
        AnswerCase{"NotJson", RobotKind::WeCom, "<html>busy</html>", false, "<html>busy</html>"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu
