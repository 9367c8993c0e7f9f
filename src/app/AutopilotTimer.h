// The program's event loop driving the autopilot: one single-shot timer,
// armed for Autopilot::NextTickMs() after each step and each change. The
// seller's work counts as busy while a running work (RunningWork) lives or
// a request waits (the pump hooks run). After each step the input that
// waited in the window system's queue meanwhile is handled at once.
#pragma once

#include <QObject>

class QTimer;

namespace tovanu {

class Autopilot;

class AutopilotTimer : public QObject {
public:
    explicit AutopilotTimer(Autopilot& autopilot, QObject* parent = nullptr);
    ~AutopilotTimer() override;

    // Arms the timer for the autopilot's next step, or stops it.
    void Arm();

    // The seller's work runs: a background step is not to start now.
    static bool ForegroundBusy();

private:
    Autopilot& autopilot_;
    QTimer* timer_;
    QTimer* deliver_;
    int watch_ = 0;
};

}  // namespace tovanu
