#include "autopilot/RobotMessage.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include "data/Charset.h"
#include "data/Encoding.h"
#include "http/HeaderUtils.h"

namespace tovanu {
namespace {

std::string Dump(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string NumberText(const nlohmann::json& value) {
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_string()) return charset::Utf8ToGbk(value.get<std::string>());
    return charset::Utf8ToGbk(Dump(value));
}

std::string MessageText(const nlohmann::json& answer, const char* name) {
    const auto found = answer.find(name);
    if (found == answer.end() || !found->is_string()) return {};
    return charset::Utf8ToGbk(found->get<std::string>());
}

}  // namespace

std::string HmacSha256Base64(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
             &length) == nullptr) {
        return {};
    }
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

RobotRequest BuildRobotRequest(const RobotSetting& robot, std::string_view content,
                               std::int64_t nowMs) {
    const std::string text = charset::GbkToUtf8(content);
    const std::string secret = charset::GbkToUtf8(robot.secret);
    RobotRequest request;
    request.url = robot.webhook;
    nlohmann::ordered_json body;
    switch (robot.kind) {
        case RobotKind::WeCom:
        case RobotKind::DingTalk:
            body["msgtype"] = "text";
            body["text"]["content"] = text;
            if (robot.kind == RobotKind::DingTalk && !secret.empty()) {
                const std::string stamp = std::to_string(nowMs);
                const std::string sign = HmacSha256Base64(secret, stamp + "\n" + secret);
                request.url += (request.url.find('?') == std::string::npos ? "?" : "&");
                request.url += "timestamp=" + stamp + "&sign=" + UrlEncode(sign, true);
            }
            break;
        case RobotKind::Feishu:
            if (!secret.empty()) {
                const std::string stamp = std::to_string(nowMs / 1000);
                body["timestamp"] = stamp;
                body["sign"] = HmacSha256Base64(stamp + "\n" + secret, "");
            }
            body["msg_type"] = "text";
            body["content"]["text"] = text;
            break;
    }
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return request;
}

RobotAnswer ReadRobotAnswer(RobotKind kind, std::string_view body) {
    RobotAnswer answer;
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) {
        answer.text = charset::Utf8ToGbk(body);
        return answer;
    }
    const char* codeName = kind == RobotKind::Feishu ? "code" : "errcode";
    const char* messageName = kind == RobotKind::Feishu ? "msg" : "errmsg";
    auto code = parsed.find(codeName);
    if (code == parsed.end() && kind == RobotKind::Feishu) {
        code = parsed.find("StatusCode");
        messageName = "StatusMessage";
    }
    if (code == parsed.end()) {
        answer.text = charset::Utf8ToGbk(body);
        return answer;
    }
    const std::string message = MessageText(parsed, messageName);
    if (code->is_number_integer() && code->get<long long>() == 0) {
        answer.accepted = true;
        answer.text = message;
        return answer;
    }
    answer.text = NumberText(*code) + " " + message;
    return answer;
}

}  // namespace tovanu
