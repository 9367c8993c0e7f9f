// What the batch window's strip shows of 自动发货: its status line while the
// rounds are on or paused, "登陆店铺" beside it while a lapsed shop login
// holds them, and a round's message once that round has ended.
#pragma once

#include <optional>
#include <string>

#include "shipping/ConsignmentSchedule.h"

namespace tovanu {

class AutoShippingStrip {
public:
    // The schedule shown (not owned; null: none). A round running now shows
    // its message when it ends.
    void Attach(const ConsignmentSchedule* schedule);

    // The status line takes the strip's right half.
    bool StatusShown() const;
    // "登陆店铺" shows, when the window can renew the login.
    bool LoginShown(bool canRenewLogin) const;
    // The schedule's status line (GBK); "" without a schedule.
    std::string StatusText() const;
    // After a change of the schedule: the message of the round that ended
    // since the last call, once.
    std::optional<std::string> EndedRoundMessage();

private:
    const ConsignmentSchedule* schedule_ = nullptr;
    bool roundShown_ = false;  // a round ran at the last call
};

}  // namespace tovanu
