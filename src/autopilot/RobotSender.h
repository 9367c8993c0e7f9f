// Sends one text message through a group robot on the marketplace request
// routine (or, off the GUI thread, on a handle of its own), with a short limit on the whole call so
// that a slow robot never holds up a round.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/RobotSettings.h"

namespace tovanu {

struct RobotSendResult {
    bool delivered = false;
    // Delivered: the robot's message. Refused: its code and message. No
    // answer: the request routine's status text.
    std::string text;
};

class RobotSender {
public:
    // Each phase of the exchange may take this long; the whole call four
    // times that.
    static constexpr int kPhaseSeconds = 1;

    // `nowMs`: milliseconds since 1970 (UTC) that sign the message.
    static RobotSendResult Send(const RobotSetting& robot, std::string_view content,
                                std::int64_t nowMs);
    // Signed with the present time.
    static RobotSendResult Send(const RobotSetting& robot, std::string_view content);

    // The same exchange on a handle of its own, for a thread other than the
    // GUI's: it reads none of the process-wide request state (the running
    // work's stop, the network-wait notice, the pump hooks), only the CA
    // file and host mappings, which are guarded. Signed with the present
    // time; the whole call is limited to four phases.
    static RobotSendResult SendOffThread(const RobotSetting& robot, std::string_view content);
};

}  // namespace tovanu
