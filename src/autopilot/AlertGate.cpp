#include "autopilot/AlertGate.h"

namespace tovanu {

bool AlertGate::Pass(std::string_view causeKey, Clock::time_point now) {
    const auto found = lastSent_.find(causeKey);
    if (found != lastSent_.end()) {
        if (now - found->second < kRepeatAfter) return false;
        found->second = now;
        return true;
    }
    lastSent_.emplace(std::string(causeKey), now);
    return true;
}

void AlertGate::Resume(std::string_view causeKey) {
    const auto found = lastSent_.find(causeKey);
    if (found != lastSent_.end()) lastSent_.erase(found);
}

}  // namespace tovanu
