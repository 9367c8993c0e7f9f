// Starts a program on the current X display and watches for its window.
//
// Used by the start-up benchmark and by the test of the real executable:
// measures the time from starting the process to the mapping of a top-level
// window whose title begins with a given text, can save a screenshot of the
// screen, and can close the window as a user would (WM_DELETE_WINDOW).
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tovanu::bench {

struct WatchOptions {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QString titlePrefix;  // UTF-8 title the window must begin with
    int timeoutMs = 60000;
    int settleMs = 0;          // wait after the window shows, before the screenshot
    QString screenshot;        // PNG path; empty: none
    QString errorOutput;       // file for the program's stderr; empty: the terminal
    bool closeWindow = false;  // close it and wait for the process to end
    // Runs after the screenshot, before closing, with the window's X id.
    std::function<void(quint32 window)> whileShown;
};

struct WatchResult {
    bool shown = false;
    qint64 shownMs = -1;  // process start to window mapped
    QString title;
    QRect geometry;  // the window's client area on the screen, after settling
    bool screenshotSaved = false;
    bool exited = false;  // the process ended after the close request
    int exitCode = -1;
    QString error;
};

// Needs a QGuiApplication on the xcb platform (the display to watch).
WatchResult StartAndWatch(const WatchOptions& options);

// The client area of X window `window` in root coordinates; empty when the
// window is gone.
QRect WindowGeometry(quint32 window);

// A top-level window on the screen, as the window manager shows it.
struct ShownWindow {
    quint32 id = 0;  // the client window
    QString title;
    QRect geometry;  // its client area in root coordinates
};

// The mapped top-level windows (inside the window manager's frames too),
// bottom to top.
std::vector<ShownWindow> ShownWindows();

// True once a window manager has announced itself on the display
// (_NET_SUPPORTING_WM_CHECK on the root window), waiting up to `timeoutMs`.
bool WaitForWindowManager(int timeoutMs);

// Waits up to `timeoutMs` while Qt events run.
void Settle(int timeoutMs);

}  // namespace tovanu::bench
