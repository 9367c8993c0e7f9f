// One copy of the program per run directory.
//
// The copies would share the browser engine's storage, which the engine
// cannot share safely, and overwrite each other's settings. The first copy
// holds an OS lock on a lock file in the run directory (see RunLock) and
// listens on a local socket in a directory only this user can create in; a
// second copy asks it to bring its windows to the front and ends.
#pragma once

#include <QLocalServer>
#include <QString>
#include <filesystem>
#include <functional>

#include "gui/RunLock.h"

namespace tovanu {

class SingleInstance {
public:
    // `raise` runs in the first copy when another one starts; by default it
    // brings every visible window of the program to the front.
    explicit SingleInstance(const std::filesystem::path& runDirectory,
                            std::function<void()> raise = {});
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Start {
        Run,            // no other copy runs here: this one holds the directory
        OtherCopyRuns,  // another copy holds it: HandOver()
        LockNotAFile,   // tovanu.lock is a directory, FIFO, socket or device
    };
    // Run when no other copy runs in the run directory; this copy then holds
    // it until it ends. A directory that cannot be written lets the copy run
    // (without a lock); a lock file's name taken by something other than a
    // file does not, as any number of copies could then run.
    Start Acquire();
    // Asks the copy that holds the run directory to show its windows; true
    // when it answered within `timeoutMs`. Pending events run meanwhile.
    bool RaiseOther(int timeoutMs = 3000);
    // For a second copy: raises the first one or, when it does not answer,
    // says that the program already runs there. Returns the exit code.
    int HandOver();
    // For a copy whose lock file is not a file: says so and returns the exit
    // code.
    static int RefuseLockNotAFile();

    // The full path of the local socket for a run directory: in
    // $XDG_RUNTIME_DIR when it is set, this user's and 0700; otherwise in
    // "config/instance" of the run directory, made 0700 and checked to be
    // this user's. Empty when neither can be trusted (or the path is too
    // long for a socket): then no copy is raised.
    static QString ServerPath(const std::filesystem::path& runDirectory);
    // Shows, un-minimises and raises every visible top-level window.
    static void RaiseVisibleWindows();

private:
    void OnConnection();

    RunLock lock_;
    QString serverPath_;
    QLocalServer server_;
    std::function<void()> raise_;
};

inline constexpr char kLockFileName[] = "tovanu.lock";

}  // namespace tovanu
