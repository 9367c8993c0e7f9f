// The request that puts one text message in a group through its robot, and
// the reading of the robot's answer, for 企业微信, 钉钉 (signed with 加签)
// and 飞书 (signed in the body). Texts in and out are GBK; the body sent is
// UTF-8 JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/RobotSettings.h"

namespace tovanu {

struct RobotRequest {
    std::string url;
    std::string body;  // UTF-8 JSON
};

// `nowMs` is the time in milliseconds since 1970 (UTC) that signs the
// message; an empty secret sends it unsigned.
RobotRequest BuildRobotRequest(const RobotSetting& robot, std::string_view content,
                               std::int64_t nowMs);

// Standard Base64 of HMAC-SHA256 over `data` with `key`.
std::string HmacSha256Base64(std::string_view key, std::string_view data);

struct RobotAnswer {
    bool accepted = false;
    // Accepted: the robot's message ("ok", "success"). Refused: its code and
    // message, "310000 sign not match"; an answer that is not the robot's:
    // the body as it came.
    std::string text;
};

// Reads the body of a robot's reply: {"errcode":0,...} for 企业微信 and 钉钉,
// {"code":0,...} (or {"StatusCode":0,...} on older robots) for 飞书.
RobotAnswer ReadRobotAnswer(RobotKind kind, std::string_view body);

}  // namespace tovanu
