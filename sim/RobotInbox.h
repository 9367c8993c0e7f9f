// The group robots of 企业微信, 钉钉 and 飞书 as the member site's HTTP
// server offers them under /robot/wecom, /robot/dingtalk and /robot/feishu:
// every message that arrives is kept with what its signature proved, and a
// message signed with the wrong secret is refused with the robot's own
// answer. Safe from several server threads.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/MemberSite.h"

namespace tovanu::sim {

struct RobotDelivery {
    std::string robot;  // "wecom", "dingtalk", "feishu"
    std::string body;   // as received (UTF-8 JSON)
    std::string text;   // the message's text, GBK
    std::string timestamp;
    std::string sign;
    bool signChecked = false;  // a secret was set for this robot
    bool accepted = false;
};

class RobotInbox {
public:
    static constexpr std::string_view kPathPrefix = "/robot/";

    // The secret that messages to `robot` must be signed with; empty: they
    // are taken unsigned.
    void SetSecret(std::string_view robot, std::string secret);

    // The reply to a request for a path under kPathPrefix; `query` holds the
    // URL's decoded parameters. Every message is kept, refused ones too.
    SiteReply Handle(std::string_view path, const std::map<std::string, std::string>& query,
                     std::string_view body);

    std::vector<RobotDelivery> Deliveries() const;

private:
    std::string SecretOf(std::string_view robot) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> secrets_;
    std::vector<RobotDelivery> deliveries_;
};

}  // namespace tovanu::sim
