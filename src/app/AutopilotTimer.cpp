#include "app/AutopilotTimer.h"

#include <qpa/qwindowsysteminterface.h>
#include <QTimer>

#include "autopilot/Autopilot.h"
#include "data/Events.h"
#include "gui/RunningWork.h"

namespace tovanu {

AutopilotTimer::AutopilotTimer(Autopilot& autopilot, QObject* parent)
    : QObject(parent), autopilot_(autopilot), timer_(new QTimer(this)), deliver_(new QTimer(this)) {
    timer_->setSingleShot(true);
    // Coarse: rounds are minutes apart, rows a fraction of a second; the
    // wait may wake the processor seldom.
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
        autopilot_.Tick();
        Arm();
        // The seller's input held during the step, handled now: from a timer
        // of its own, so that work it starts (a modal window) does not keep
        // the step timer from firing meanwhile.
        deliver_->start(0);
    });
    deliver_->setSingleShot(true);
    connect(deliver_, &QTimer::timeout, this,
            [] { QWindowSystemInterface::sendWindowSystemEvents(QEventLoop::AllEvents); });
    watch_ = autopilot_.Watch([this] { Arm(); });
    Arm();
}

AutopilotTimer::~AutopilotTimer() {
    autopilot_.Unwatch(watch_);
}

void AutopilotTimer::Arm() {
    const std::optional<int> ms = autopilot_.NextTickMs();
    if (!ms) {
        timer_->stop();
        return;
    }
    timer_->start(*ms);
}

bool AutopilotTimer::ForegroundBusy() {
    return RunningWork::Current() != nullptr || InsidePump();
}

}  // namespace tovanu
