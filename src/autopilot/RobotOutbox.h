// Robot messages sent on a worker thread of their own, so that a robot that
// is slow or never answers holds up nothing on the GUI thread. Each message
// goes to every robot it names; the results wait in the outbox until the
// owner takes them (TakeResults) on its own thread, and `wake` (when given)
// is called from the worker after each one to say so.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "autopilot/RobotSender.h"
#include "settings/RobotSettings.h"

namespace tovanu {

class RobotOutbox {
public:
    using Send = std::function<RobotSendResult(const RobotSetting& robot, const std::string& text)>;

    struct Result {
        RobotSetting robot;
        std::string text;  // what was sent
        RobotSendResult sent;
    };

    // `send` runs on the worker thread.
    RobotOutbox(Send send, std::function<void()> wake);
    // Lets the send under way end (within its own short limit) and drops
    // the messages not yet sent.
    ~RobotOutbox();
    RobotOutbox(const RobotOutbox&) = delete;
    RobotOutbox& operator=(const RobotOutbox&) = delete;

    void Queue(std::vector<RobotSetting> robots, std::string text);
    std::vector<Result> TakeResults();
    // Messages queued and not yet sent, the one under way included.
    std::size_t Pending() const;

private:
    void Work();

    struct Job {
        std::vector<RobotSetting> robots;
        std::string text;
    };

    Send send_;
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::vector<Result> results_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace tovanu
