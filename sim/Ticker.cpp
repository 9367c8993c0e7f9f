#include "sim/Ticker.h"

#include <utility>

namespace tovanu::sim {

Ticker::Ticker(std::chrono::milliseconds interval, bool repeat, std::function<void()> callback)
    : interval_(interval), repeat_(repeat), callback_(std::move(callback)) {}

Ticker::~Ticker() {
    Stop();
}

void Ticker::Start() {
    std::lock_guard lock(mutex_);
    if (running_) return;
    running_ = true;
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
}

void Ticker::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    running_ = false;
}

void Ticker::Fire(const std::function<void()>& instead) {
    std::unique_lock lock(mutex_);
    if (done_) return;
    ++restarts_;
    wake_.notify_all();
    RunCallback(lock, instead);
}

void Ticker::RunCallback(std::unique_lock<std::mutex>& lock, const std::function<void()>& instead) {
    if (!repeat_) done_ = true;
    lock.unlock();
    {
        std::lock_guard one(callbackMutex_);
        if (instead) {
            instead();
        } else {
            callback_();
        }
    }
    lock.lock();
}

void Ticker::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && !done_) {
        const unsigned restarts = restarts_;
        const auto until = std::chrono::steady_clock::now() + interval_;
        const bool woken = wake_.wait_until(
            lock, until, [&] { return stopping_ || done_ || restarts_ != restarts; });
        if (woken) continue;
        RunCallback(lock);
    }
}

}  // namespace tovanu::sim
