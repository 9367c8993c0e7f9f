// Lets a held reply go once a deadline passes, and notes that it did.
//
// A stop test holds the peer's reply and expects the client to give up on
// its own. Armed when the stop is made, the deadline runs `release` (which
// lifts the hold) unless the outcome came first and Disarm() was called: a
// client that ignores the stop then ends within seconds, and Released()
// tells that the reply it ended on was let go rather than cut off.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovanu::sim {

class HoldDeadline {
public:
    explicit HoldDeadline(std::function<void()> release);
    ~HoldDeadline();
    HoldDeadline(const HoldDeadline&) = delete;
    HoldDeadline& operator=(const HoldDeadline&) = delete;

    // Starts counting `after` from now; a second call does nothing.
    void Arm(std::chrono::milliseconds after = std::chrono::seconds(2));
    bool Armed() const;
    // Stops the count; the hold stays as it is.
    void Disarm();
    // True once the deadline passed and the hold was lifted.
    bool Released() const;

private:
    std::function<void()> release_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool disarmed_ = false;
    bool released_ = false;
    std::thread watch_;
};

}  // namespace tovanu::sim
