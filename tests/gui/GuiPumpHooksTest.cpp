#include "gui/GuiPumpHooks.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "GuiTestSupport.h"
#include "data/Events.h"
#include "gui/RunningWork.h"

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

// A window as the main window stands during a wait: the running work's
// "停止" and a button that would start other work ("检测格式是否正确").
class WaitingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 120);
        stop.setGeometry(10, 10, 120, 32);
        other.setGeometry(200, 10, 160, 32);
        QObject::connect(&stop, &QPushButton::clicked, [this] { ++stops; });
        QObject::connect(&other, &QPushButton::clicked, [this] { ++others; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    GuiPumpHooks hooks;
    QWidget window;
    QPushButton stop{QStringLiteral("停止"), &window};
    QPushButton other{QStringLiteral("检测格式是否正确"), &window};
    int stops = 0;
    int others = 0;
};

// Clicks queued by the window system while a request waits: the waiting
// hook delivers the one on the running work's "停止" at once and drops the
// one on the other button, which does nothing then or later.
TEST_F(WaitingWindow, QueuedClickReachesOnlyTheRunningWorksStop) {
    {
        RunningWork work({&stop}, &window, nullptr);
        test::QueueClick(&other);
        test::QueueClick(&stop);
        PumpEventsWhileWaiting();
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(others, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(others, 0) << "dropped, not held back";
    }
    test::QueueClick(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(others, 1) << "the lock ends with the work";
}

// A wait outside any work (a login) takes no input at all; before this
// program let input through, a queued click waited for the end of the wait.
TEST_F(WaitingWindow, QueuedClickDuringAWaitWithoutWorkReachesNothing) {
    test::QueueClick(&stop);
    test::QueueClick(&other);
    PumpEventsWhileWaiting();
    QCoreApplication::processEvents();
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(others, 0);
}

// The program's own calls and painting go on; the window system's close
// request reaches only the work's own window.
TEST_F(WaitingWindow, CloseRequestReachesOnlyTheWorksWindow) {
    QWidget panel;
    panel.resize(200, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    RunningWork work({&panel}, &panel, nullptr);
    test::QueueCloseRequest(&window);
    test::QueueCloseRequest(&panel);
    PumpEventsWhileWaiting();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace tovanu
