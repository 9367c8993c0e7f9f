/*
 * Keeps a stack of network waits threaded through the objects themselves: the constructor puts its
 * object on top through one static pointer, and the destructor puts the earlier one back. Nested
 * waits must therefore end in the reverse order of their start.
 */
#include "data/NetworkWait.h"

#include "data/Charset.h"

namespace tovanu {

namespace {
const NetworkWait*& CurrentWait() {
    static const NetworkWait* wait = nullptr;
    return wait;
}
}  // namespace

NetworkWait::NetworkWait(std::string peer)
    : peer_(std::move(peer)),
      lastHeard_(std::chrono::steady_clock::now()),
      previous_(CurrentWait()) {
    CurrentWait() = this;
}

NetworkWait::~NetworkWait() {
    CurrentWait() = previous_;
}

void NetworkWait::Heard() {
    lastHeard_ = std::chrono::steady_clock::now();
}

std::chrono::milliseconds NetworkWait::Silence() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 lastHeard_);
}

std::string NetworkWait::NoticeText() const {
    return NoticeText(peer_, Silence());
}

std::string NetworkWait::NoticeText(const std::string& peer, std::chrono::milliseconds silence) {
    // Seconds are cut, not rounded: 4999 ms gives no notice, and 5999 ms gives one that says 5.
    if (silence < kNoticeAfter) return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silence).count();
    return peer + charset::Gbk("暂无应答，已等待" + std::to_string(seconds) + "秒…");
}

const NetworkWait* NetworkWait::Current() {
    return CurrentWait();
}

}  // namespace tovanu
