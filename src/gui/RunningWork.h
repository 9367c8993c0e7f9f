// The work that runs now and offers a "停止": an import, a consignment loop,
// an order lookup, an order placement.
//
// While it lives, its CancelToken is the process's current one, so its stop
// cuts the request in flight off at once (and no later request of the work
// leaves), and only its own controls take user input: the GUI's pump hooks
// (GuiPumpHooks) drop mouse, wheel, touch and key input to every other
// widget, so no handler can start other work, nor re-enter the transport,
// while this one waits. Its window's close box and Escape key reach the
// window, whose handler is to call Stop(). The waiting hook shows a request
// that has not answered for a while on the work's progress label ("淘宝暂无
// 应答，已等待12秒…") until the request ends or the owner sets the label.
// One GUI thread; works nest (the inner one rules while it lives).
#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "data/CancelToken.h"

class QLabel;

namespace tovanu {

class NetworkWait;

class RunningWork {
public:
    // `live`: the controls that keep taking input (the stop button, or a
    // whole progress panel); `window`: the window whose close box and Escape
    // reach it (may be null); `notice`: the progress label (may be null).
    RunningWork(std::vector<QWidget*> live, QWidget* window, QLabel* notice);
    ~RunningWork();
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

    // Cuts the request in flight off and keeps every later one from leaving.
    void Stop() { token_.Cancel(); }
    bool Stopped() const { return token_.Cancelled(); }

    // True when `event` (user input) may reach `receiver` while this work runs.
    bool Lets(const QObject* receiver, const QEvent* event) const;

    // Called by the waiting hook: shows `wait` on the progress label once it
    // has been silent for NetworkWait::kNoticeAfter, puts the label's text
    // back when a new request waits.
    void ShowWait(const NetworkWait* wait);

    // The innermost running work; nullptr when none runs.
    static RunningWork* Current();
    // True for the events that carry user input (and a window system's
    // close request), which a running work keeps from other widgets.
    static bool IsUserInput(const QEvent* event);

private:
    bool Within(const QObject* receiver, const QWidget* root) const;

    CancelToken token_;
    CancelToken::Scope scope_;
    std::vector<QPointer<QWidget>> live_;
    QPointer<QWidget> window_;
    QPointer<QLabel> notice_;
    QString textBeforeNotice_;
    QString noticeShown_;
    RunningWork* previous_;
};

}  // namespace tovanu
