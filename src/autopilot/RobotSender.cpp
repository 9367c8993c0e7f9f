#include "autopilot/RobotSender.h"

#include <chrono>

#include "autopilot/RobotMessage.h"
#include "http/WinHttpApiRequest.h"

namespace tovanu {

RobotSendResult RobotSender::Send(const RobotSetting& robot, std::string_view content,
                                  std::int64_t nowMs) {
    const RobotRequest request = BuildRobotRequest(robot, content, nowMs);
    std::string statusText;
    std::string replyBytes;
    bool complete = false;
    WinHttpApiRequestOptions options;
    options.method = 1;
    options.bodyBytes = request.body;
    options.extraHeaders = "Content-Type: application/json;charset=utf-8";
    options.timeoutSeconds = kPhaseSeconds;
    options.statusText = &statusText;
    options.replyBytes = &replyBytes;
    options.bodyComplete = &complete;
    WinHttpApiRequest(request.url, options);

    RobotSendResult result;
    if (!complete) {
        result.text = statusText;
        return result;
    }
    const RobotAnswer answer = ReadRobotAnswer(robot.kind, replyBytes);
    result.delivered = answer.accepted;
    result.text = answer.text.empty() ? statusText : answer.text;
    return result;
}

RobotSendResult RobotSender::Send(const RobotSetting& robot, std::string_view content) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return Send(robot, content, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace tovanu
