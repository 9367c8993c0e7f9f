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
int& PumpDepth() {
    static int depth = 0;
    return depth;
}
int& BackgroundDepth() {
    static int depth = 0;
    return depth;
}
void RunHook(const PumpHook& hook) {
    ++PumpDepth();
    hook();
    --PumpDepth();
}
}  // namespace

bool InsidePump() {
    return PumpDepth() > 0;
}

BackgroundStep::BackgroundStep() {
    ++BackgroundDepth();
}

BackgroundStep::~BackgroundStep() {
    --BackgroundDepth();
}

bool BackgroundStep::Running() {
    return BackgroundDepth() > 0;
}

void PumpEvents() {
    if (auto& hook = CurrentHook()) RunHook(hook);
}

PumpHook SetPumpHook(PumpHook hook) {
    return std::exchange(CurrentHook(), std::move(hook));
}

void PumpEventsWhileWaiting() {
    if (auto& hook = WaitingHook()) RunHook(hook);
}

PumpHook SetWaitingPumpHook(PumpHook hook) {
    return std::exchange(WaitingHook(), std::move(hook));
}

}  // namespace tovanu
