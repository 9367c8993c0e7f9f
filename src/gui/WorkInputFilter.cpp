/*
 * Swallows user input by returning true, asking the current work first and the wait count only
 * when there is none.
 */
#include "gui/WorkInputFilter.h"

#include <QEvent>

#include "gui/RunningWork.h"

namespace tovanu {

bool WorkInputFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!RunningWork::IsUserInput(event)) return false;
    if (const RunningWork* work = RunningWork::Current()) {
        if (work->Lets(watched, event)) return false;
        event->ignore();
        return true;
    }
    // Objects that are not widgets, such as a QWindow, still get the event.
    if (waiting_ > 0 && watched->isWidgetType()) {
        event->ignore();
        return true;
    }
    return false;
}

}  // namespace tovanu
