// openbox on the test's X display, for the tests of the real executable that
// need a window manager (maximising, focus).
#pragma once

#include <QProcess>
#include <QStandardPaths>

#include "WindowWatch.h"

namespace tovanu {

// Ends the process it started when the test is done.
class WindowManager {
public:
    WindowManager() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty()) return;
        process_.setProgram(program);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start();
        running_ = process_.waitForStarted(10000) && bench::WaitForWindowManager(10000);
    }
    ~WindowManager() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool Running() const { return running_; }

private:
    QProcess process_;
    bool running_ = false;
};

}  // namespace tovanu
