// Runs a callback on its own thread every `interval` (or once, after it),
// for the simulator's changes over time. Fire() runs it at once on the
// caller's thread and starts the wait anew; calls never overlap.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovanu::sim {

class Ticker {
public:
    Ticker(std::chrono::milliseconds interval, bool repeat, std::function<void()> callback);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void Start();
    void Stop();
    // Runs the callback (or `instead`, when given) now; a one-shot ticker
    // that already ran does nothing.
    void Fire(const std::function<void()>& instead = {});

private:
    void Run();
    // With mutex_ held by `lock`; released while the callback runs.
    void RunCallback(std::unique_lock<std::mutex>& lock, const std::function<void()>& instead = {});

    const std::chrono::milliseconds interval_;
    const bool repeat_;
    const std::function<void()> callback_;
    std::mutex mutex_;
    std::mutex callbackMutex_;  // one callback at a time
    std::condition_variable wake_;
    bool running_ = false;
    bool stopping_ = false;
    bool done_ = false;      // a one-shot ticker ran
    unsigned restarts_ = 0;  // counts Fire(): the wait starts anew
    std::thread thread_;
};

}  // namespace tovanu::sim
