// What the batch window sees of 自动发货: the schedule it shows and the
// switches it moves. The program's background work (the autopilot, a layer
// above the shop) owns the schedule and implements this; the window only
// shows and controls it, and may come and go while the rounds go on.
#pragma once

#include <functional>

#include "shipping/ConsignmentSchedule.h"

namespace tovanu {

class AutoShippingControl {
public:
    virtual ~AutoShippingControl() = default;

    // On/off, pause, status texts, the round in progress.
    virtual const ConsignmentSchedule& Schedule() const = 0;
    // On or off, kept for the next start.
    virtual void SetShippingOn(bool on) = 0;
    // Minutes between rounds, kept for the next start.
    virtual void SetInterval(int minutes) = 0;
    // A new shop login: paused rounds go on at once.
    virtual void LoginRenewed() = 0;
    // A manual run begins or ends: no round starts meanwhile.
    virtual void SetManualRunning(bool running) = 0;
    // Runs a due round now, to its end; true when one ran.
    virtual bool RunDueRound() = 0;
    // Where the rounds show their rows and outcomes (null: nowhere). A view
    // set during a round shows from the next round on.
    virtual void SetRoundView(ConsignmentScheduleView* view) = 0;
    // Calls `changed` after each change of state or status; the id for
    // Unwatch.
    virtual int Watch(std::function<void()> changed) = 0;
    virtual void Unwatch(int id) = 0;
};

}  // namespace tovanu
