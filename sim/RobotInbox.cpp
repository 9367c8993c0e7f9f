/*
 * Answers messages posted to the group robots and keeps a record of each. Handle() takes the
 * robot's name from the path, pulls text and signature out of the query or JSON, compares the
 * signature with one computed by SignOf(), and stores the delivery along with the verdict. Secrets
 * and deliveries share one mutex, held for the lookup and the final append but not while a message
 * is parsed or its signature computed.
 */
#include "sim/RobotInbox.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "data/Charset.h"

namespace tovanu::sim {
namespace {

// Base64 of the HMAC-SHA256 of data under key, or an empty string when OpenSSL fails.
std::string SignOf(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
             &length) == nullptr) {
        return {};
    }
    // EVP_EncodeBlock also writes a closing NUL: 32 digest bytes need 4 * 11 + 1 = 45 bytes, and
    // the resize below leaves the 44 characters.
    std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                        static_cast<int>(length));
    encoded.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return encoded;
}

// A missing member or one of another type gives an empty string, so a malformed message is still
// recorded, without text.
std::string TextAt(const nlohmann::json& json, const char* outer, const char* inner) {
    if (!json.is_object()) return {};
    const auto found = json.find(outer);
    if (found == json.end() || !found->is_object()) return {};
    const auto text = found->find(inner);
    return text != found->end() && text->is_string() ? text->get<std::string>() : std::string();
}

std::string MemberText(const nlohmann::json& json, const char* name) {
    if (!json.is_object()) return {};
    const auto found = json.find(name);
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string QueryValue(const std::map<std::string, std::string>& query, const char* name) {
    const auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

SiteReply JsonReply(std::string body) {
    return {200, "application/json", std::move(body), {}};
}

long long SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void RobotInbox::SetSecret(std::string_view robot, std::string secret) {
    std::lock_guard lock(mutex_);
    secrets_[std::string(robot)] = std::move(secret);
}

std::string RobotInbox::SecretOf(std::string_view robot) const {
    std::lock_guard lock(mutex_);
    const auto found = secrets_.find(robot);
    return found == secrets_.end() ? std::string() : found->second;
}

SiteReply RobotInbox::Handle(std::string_view path, const std::map<std::string, std::string>& query,
                             std::string_view body) {
    RobotDelivery delivery;
    // The min keeps substr from throwing on a path shorter than the prefix; the name is then empty
    // and gets the 404.
    delivery.robot = std::string(path.substr(std::min(path.size(), kPathPrefix.size())));
    delivery.body = std::string(body);
    // With exceptions off, bad JSON becomes a discarded value, which is not an object.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    // SecretOf() locks mutex_ itself, so this call must come before the lock below.
    const std::string secret = SecretOf(delivery.robot);
    delivery.signChecked = !secret.empty();
    SiteReply reply;
    if (delivery.robot == "wecom") {
        delivery.text = charset::Utf8ToGbk(TextAt(json, "text", "content"));
        delivery.accepted = true;
        reply = JsonReply(R"({"errcode":0,"errmsg":"ok"})");
    } else if (delivery.robot == "dingtalk") {
        delivery.text = charset::Utf8ToGbk(TextAt(json, "text", "content"));
        delivery.timestamp = QueryValue(query, "timestamp");
        delivery.sign = QueryValue(query, "sign");
        // The secret is both the HMAC key and part of the signed text. An empty sign is refused
        // first, as it would equal the empty result of a failed SignOf().
        delivery.accepted =
            secret.empty() || (!delivery.sign.empty() &&
                               delivery.sign == SignOf(secret, delivery.timestamp + "\n" + secret));
        reply = delivery.accepted ? JsonReply(R"({"errcode":0,"errmsg":"ok"})")
                                  : JsonReply(R"({"errcode":310000,"errmsg":"sign not match"})");
    } else if (delivery.robot == "feishu") {
        delivery.text = charset::Utf8ToGbk(TextAt(json, "content", "text"));
        delivery.timestamp = MemberText(json, "timestamp");
        delivery.sign = MemberText(json, "sign");
        // Text that is no number gives 0, far outside the hour allowed below; a stamp exactly 3600
        // seconds off still passes.
        const long long stamp = std::atoll(delivery.timestamp.c_str());
        // Here timestamp and secret form the key, and the signed text is empty.
        delivery.accepted =
            secret.empty() || (!delivery.sign.empty() && std::llabs(SecondsNow() - stamp) <= 3600 &&
                               delivery.sign == SignOf(delivery.timestamp + "\n" + secret, ""));
        reply = delivery.accepted
                    ? JsonReply(R"({"StatusCode":0,"StatusMessage":"success","code":0,)"
                                R"("data":{},"msg":"success"})")
                    : JsonReply(R"({"code":19021,"data":{},"msg":"sign match fail or timestamp )"
                                R"(is not within one hour from current time"})");
    } else {
        reply = {404, "text/plain", "Not Found", {}};
    }
    std::lock_guard lock(mutex_);
    deliveries_.push_back(std::move(delivery));
    return reply;
}

std::vector<RobotDelivery> RobotInbox::Deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

}  // namespace tovanu::sim
