// The GUI's hooks behind PumpEvents() and PumpEventsWhileWaiting().
#pragma once

namespace tovanu {

// PumpEvents() processes pending Qt events at most once every few
// milliseconds, so a loop that calls it per byte stays fast;
// PumpEventsWhileWaiting() processes everything but user input. Installed
// for the lifetime of the guard.
class GuiPumpHooks {
public:
    GuiPumpHooks();
    ~GuiPumpHooks();
    GuiPumpHooks(const GuiPumpHooks&) = delete;
    GuiPumpHooks& operator=(const GuiPumpHooks&) = delete;
};

}  // namespace tovanu
