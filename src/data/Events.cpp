/*
 * Keeps two independent process-wide hooks in function-local statics. The setters swap a hook in
 * and hand back the old one; the pump functions call theirs only when one is set.
 */
#include "data/Events.h"

#include <utility>

namespace tovanu {

namespace {
PumpHook& CurrentHook() {
    static PumpHook hook;
    return hook;
}
PumpHook& WaitingHook() {
    static PumpHook hook;
    return hook;
}
}  // namespace

void PumpEvents() {
    if (auto& hook = CurrentHook()) hook();
}

PumpHook SetPumpHook(PumpHook hook) {
    return std::exchange(CurrentHook(), std::move(hook));
}

void PumpEventsWhileWaiting() {
    if (auto& hook = WaitingHook()) hook();
}

PumpHook SetWaitingPumpHook(PumpHook hook) {
    return std::exchange(WaitingHook(), std::move(hook));
}

}  // namespace tovanu
