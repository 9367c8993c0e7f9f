#include "autopilot/RobotOutbox.h"

namespace tovanu {

RobotOutbox::RobotOutbox(Send send, std::function<void()> wake)
    : send_(std::move(send)), wake_(std::move(wake)), worker_([this] { Work(); }) {}

RobotOutbox::~RobotOutbox() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    ready_.notify_all();
    worker_.join();
}

void RobotOutbox::Queue(std::vector<RobotSetting> robots, std::string text) {
    if (robots.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(robots), std::move(text)});
    }
    ready_.notify_all();
}

std::vector<RobotOutbox::Result> RobotOutbox::TakeResults() {
    const std::lock_guard lock(mutex_);
    return std::exchange(results_, {});
}

std::size_t RobotOutbox::Pending() const {
    const std::lock_guard lock(mutex_);
    return jobs_.size() + (busy_ ? 1 : 0);
}

void RobotOutbox::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        for (const RobotSetting& robot : job.robots) {
            RobotSendResult sent = send_(robot, job.text);
            {
                const std::lock_guard lock(mutex_);
                results_.push_back({robot, job.text, std::move(sent)});
                if (stop_) {
                    busy_ = false;
                    return;
                }
            }
            if (wake_) wake_();
        }
        const std::lock_guard lock(mutex_);
        busy_ = false;
    }
}

}  // namespace tovanu
