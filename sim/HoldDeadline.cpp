#include "sim/HoldDeadline.h"

#include <utility>

namespace tovanu::sim {

HoldDeadline::HoldDeadline(std::function<void()> release) : release_(std::move(release)) {}

HoldDeadline::~HoldDeadline() {
    Disarm();
    if (watch_.joinable()) watch_.join();
}

void HoldDeadline::Arm(std::chrono::milliseconds after) {
    std::lock_guard lock(mutex_);
    if (armed_) return;
    armed_ = true;
    watch_ = std::thread([this, until = std::chrono::steady_clock::now() + after] {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, until, [this] { return disarmed_; })) return;
        released_ = true;
        release_();
    });
}

bool HoldDeadline::Armed() const {
    std::lock_guard lock(mutex_);
    return armed_;
}

void HoldDeadline::Disarm() {
    {
        std::lock_guard lock(mutex_);
        disarmed_ = true;
    }
    wake_.notify_all();
}

bool HoldDeadline::Released() const {
    std::lock_guard lock(mutex_);
    return released_;
}

}  // namespace tovanu::sim
