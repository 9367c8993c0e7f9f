// The one hook through which long loops let pending window events run.
//
// The core calls PumpEvents() between the steps of its long loops (scrambler
// per byte, CollectBetween per result, request routines while they wait). By
// default it does nothing; the GUI installs a throttled hook.
#pragma once

#include <functional>

namespace tovanu {

using PumpHook = std::function<void()>;

void PumpEvents();

// Installs `hook` (an empty function restores the no-op) and returns the
// hook that was installed before.
PumpHook SetPumpHook(PumpHook hook);

// Called at short intervals while a request waits on the network. The GUI
// lets painting and timers run here, but not user input, so the window does
// not look dead while the caller still sees a synchronous call.
void PumpEventsWhileWaiting();
PumpHook SetWaitingPumpHook(PumpHook hook);

// Installs a hook for the lifetime of the guard, then restores the old one;
// `Set` is the hook's setter.
template <PumpHook (*Set)(PumpHook)>
class ScopedHook {
public:
    explicit ScopedHook(PumpHook hook) : previous_(Set(std::move(hook))) {}
    ~ScopedHook() { Set(std::move(previous_)); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    PumpHook previous_;
};

using ScopedPumpHook = ScopedHook<&SetPumpHook>;
using ScopedWaitingHook = ScopedHook<&SetWaitingPumpHook>;

// True while one of the two hooks runs (the caller is inside a request's
// wait or a long loop): work that must not re-enter the transport waits.
bool InsidePump();

// Marks a step of background work (自动发货's rounds) for its lifetime: the
// GUI's hooks then let painting and timers run but leave the seller's input
// in the window system's queue, for when the step is over, instead of
// dropping it. Nests.
class BackgroundStep {
public:
    BackgroundStep();
    ~BackgroundStep();
    BackgroundStep(const BackgroundStep&) = delete;
    BackgroundStep& operator=(const BackgroundStep&) = delete;

    static bool Running();
};

}  // namespace tovanu
