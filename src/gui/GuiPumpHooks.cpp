#include "gui/GuiPumpHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <memory>

#include "data/Events.h"
#include "data/NetworkWait.h"
#include "gui/RunningWork.h"
#include "gui/WorkInputFilter.h"

namespace tovanu {

namespace {
// Longest stretch a busy loop may keep pending events waiting: one frame at
// 60 Hz, so a busy loop repaints no more often than a screen shows.
constexpr qint64 kPumpIntervalMs = 16;

// During a background step the seller's input stays queued for its end.
QEventLoop::ProcessEventsFlags Flags() {
    return BackgroundStep::Running() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}
}  // namespace

GuiPumpHooks::GuiPumpHooks() : filter_(std::make_unique<WorkInputFilter>()) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(filter_.get());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    SetPumpHook([clock] {
        if (clock->elapsed() < kPumpIntervalMs) return;
        QCoreApplication::processEvents(Flags());
        clock->restart();
    });
    WorkInputFilter* filter = filter_.get();
    SetWaitingPumpHook([filter] {
        filter->EnterWait();
        QCoreApplication::processEvents(Flags());
        filter->LeaveWait();
        if (RunningWork* work = RunningWork::Current()) work->ShowWait(NetworkWait::Current());
    });
}

GuiPumpHooks::~GuiPumpHooks() {
    SetPumpHook({});
    SetWaitingPumpHook({});
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(filter_.get());
}

}  // namespace tovanu
