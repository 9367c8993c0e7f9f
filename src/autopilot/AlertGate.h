// Keeps the robots from hearing the same alert over and over: an alert,
// named by the key of its cause, passes at most once per kRepeatAfter while
// the cause lasts; once the cause is gone (Resume) it passes again at once.
// The caller passes the clock.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace tovanu {

class AlertGate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kRepeatAfter{30};

    // True when the alert of `causeKey` is to be sent now; the time of a
    // pass is remembered.
    bool Pass(std::string_view causeKey, Clock::time_point now);
    // The cause is over: its next alert passes.
    void Resume(std::string_view causeKey);

private:
    std::map<std::string, Clock::time_point, std::less<>> lastSent_;
};

}  // namespace tovanu
