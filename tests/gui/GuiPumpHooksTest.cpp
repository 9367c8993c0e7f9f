#include "gui/GuiPumpHooks.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "data/Events.h"

namespace tovanu {
namespace {

// A per-byte loop that calls PumpEvents lets queued events run, but only
// once every few milliseconds.
TEST(GuiPumpHooks, BusyLoopLetsPendingEventsRunThrottled) {
    GuiPumpHooks hooks;
    int delivered = 0;
    QObject receiver;
    auto post = [&] {
        QMetaObject::invokeMethod(
            &receiver, [&] { ++delivered; }, Qt::QueuedConnection);
    };
    post();
    PumpEvents();  // too soon after installing: nothing runs yet
    EXPECT_EQ(delivered, 0);
    QElapsedTimer clock;
    clock.start();
    long calls = 0;
    while (delivered == 0 && clock.elapsed() < 1000) {
        PumpEvents();
        ++calls;
    }
    EXPECT_EQ(delivered, 1);
    EXPECT_GT(calls, 1);
}

TEST(GuiPumpHooks, WaitingHookRunsQueuedWorkAndHooksGoAwayWithTheGuard) {
    int delivered = 0;
    QObject receiver;
    {
        GuiPumpHooks hooks;
        QMetaObject::invokeMethod(
            &receiver, [&] { ++delivered; }, Qt::QueuedConnection);
        PumpEventsWhileWaiting();
        EXPECT_EQ(delivered, 1);
    }
    QMetaObject::invokeMethod(
        &receiver, [&] { ++delivered; }, Qt::QueuedConnection);
    PumpEventsWhileWaiting();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20)
        PumpEvents();
    EXPECT_EQ(delivered, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 2);
}

}  // namespace
}  // namespace tovanu
