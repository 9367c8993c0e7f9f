// The GUI's hooks behind PumpEvents() and PumpEventsWhileWaiting().
#pragma once

#include <memory>

namespace tovanu {

class WorkInputFilter;

// PumpEvents() processes pending Qt events at most once every few
// milliseconds, so a loop that calls it per byte stays fast.
// PumpEventsWhileWaiting() processes every pending event, user input
// included, so that the running work's "停止" is seen while its request
// waits; a WorkInputFilter on the application drops the input meant for any
// other widget (see RunningWork), and with no work running, all input. It
// then shows a request that has not answered for a while on the running
// work's progress label. During a background step (BackgroundStep) both
// leave user input in the window system's queue: the seller's click is
// handled when the step ends, not dropped. Installed for the lifetime of the
// guard.
class GuiPumpHooks {
public:
    GuiPumpHooks();
    ~GuiPumpHooks();
    GuiPumpHooks(const GuiPumpHooks&) = delete;
    GuiPumpHooks& operator=(const GuiPumpHooks&) = delete;

private:
    std::unique_ptr<WorkInputFilter> filter_;
};

}  // namespace tovanu
