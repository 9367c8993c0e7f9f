/*
 * Calls Pass with made-up time points, so thirty minutes go by without waiting or reading the real
 * clock.
 */
#include "autopilot/AlertGate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tovanu {
namespace {

using namespace std::chrono_literals;
using Clock = AlertGate::Clock;

const Clock::time_point kStart = Clock::time_point{} + 1000h;

TEST(AlertGateTest, SameCauseRepeatsOnlyAfterThirtyMinutes) {
    AlertGate gate;
    EXPECT_TRUE(gate.Pass("balance", kStart));
    EXPECT_FALSE(gate.Pass("balance", kStart + 1min));
    // The two refusals do not push the window on, which runs from the alert that passed, and its
    // end counts as over: 29:59 is refused, 30:00 passes.
    EXPECT_FALSE(gate.Pass("balance", kStart + 29min + 59s));
    EXPECT_TRUE(gate.Pass("balance", kStart + 30min));
    // Only 29 minutes after the alert that passed at 30.
    EXPECT_FALSE(gate.Pass("balance", kStart + 59min));
    EXPECT_TRUE(gate.Pass("balance", kStart + 60min));
}

TEST(AlertGateTest, OtherCausesPassOnTheirOwn) {
    AlertGate gate;
    EXPECT_TRUE(gate.Pass("balance", kStart));
    EXPECT_TRUE(gate.Pass("login", kStart + 1min));
    EXPECT_FALSE(gate.Pass("balance", kStart + 2min));
    EXPECT_FALSE(gate.Pass("login", kStart + 2min));
}

TEST(AlertGateTest, ResumeLetsTheNextAlertOfThatCausePassAtOnce) {
    AlertGate gate;
    EXPECT_TRUE(gate.Pass("balance", kStart));
    EXPECT_TRUE(gate.Pass("login", kStart));
    gate.Resume("balance");
    EXPECT_TRUE(gate.Pass("balance", kStart + 1min));
    EXPECT_FALSE(gate.Pass("balance", kStart + 2min));
    // Resume cleared "balance" alone.
    EXPECT_FALSE(gate.Pass("login", kStart + 2min));
}

}  // namespace
}  // namespace tovanu
