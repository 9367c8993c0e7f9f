#include "gui/GuiPumpHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <memory>

#include "data/Events.h"

namespace tovanu {

namespace {
// Longest stretch a busy loop may keep pending events waiting.
constexpr qint64 kPumpIntervalMs = 5;
}  // namespace

GuiPumpHooks::GuiPumpHooks() {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    SetPumpHook([clock] {
        if (clock->elapsed() < kPumpIntervalMs) return;
        QCoreApplication::processEvents();
        clock->restart();
    });
    SetWaitingPumpHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

GuiPumpHooks::~GuiPumpHooks() {
    SetPumpHook({});
    SetWaitingPumpHook({});
}

}  // namespace tovanu
