// The request that waits on the network right now, for the waiting hook to
// tell the seller who has not answered and for how long.
//
// A request routine opens one around its transfer, naming its peer ("淘宝",
// "会员站", GBK), and reports each arrival of bytes with Heard(); the
// silence counts from the start or the last bytes heard.
#pragma once

#include <chrono>
#include <string>

namespace tovanu {

class NetworkWait {
public:
    // Silence after which the wait is shown.
    static constexpr std::chrono::seconds kNoticeAfter{5};

    explicit NetworkWait(std::string peer);
    ~NetworkWait();
    NetworkWait(const NetworkWait&) = delete;
    NetworkWait& operator=(const NetworkWait&) = delete;

    void Heard();
    const std::string& Peer() const { return peer_; }
    std::chrono::milliseconds Silence() const;

    // "淘宝暂无应答，已等待12秒…" (GBK) once the silence reaches
    // kNoticeAfter; "" before.
    std::string NoticeText() const;
    static std::string NoticeText(const std::string& peer, std::chrono::milliseconds silence);

    // The wait under way; nullptr when no request waits.
    static const NetworkWait* Current();

private:
    std::string peer_;
    std::chrono::steady_clock::time_point lastHeard_;
    const NetworkWait* previous_;
};

}  // namespace tovanu
