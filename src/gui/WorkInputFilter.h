// The application-wide event filter behind RunningWork's input rule: while
// a work runs, user input reaches only the widgets the work lets through;
// while a request waits outside any work (a login, the catalogue lists), it
// reaches no widget at all. Dropped input is gone, not held back, so a click
// on another button during the wait does nothing, then or later.
#pragma once

#include <QObject>

namespace tovanu {

class WorkInputFilter : public QObject {
public:
    WorkInputFilter() = default;

    // Around the waiting hook's run of the pending events (nests).
    void EnterWait() { ++waiting_; }
    void LeaveWait() { --waiting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int waiting_ = 0;
};

}  // namespace tovanu
