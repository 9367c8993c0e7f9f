// The lock that says a copy of the program runs in a run directory: an OS
// lock (flock) on a lock file, held while the process lives. The kernel
// drops it when the process ends in any way, kill -9 included, so a lock
// file left behind never blocks a start, whatever it holds or whoever owns
// it; only a live holder does. A directory, FIFO, socket or device at its
// name cannot be locked as a file, and is not removed: that is said instead.
#pragma once

#include <filesystem>
#include <functional>

#include "data/FileDescriptor.h"

namespace tovanu {

class RunLock {
public:
    enum class State {
        Held,        // this process holds it now
        Busy,        // a live process holds it
        NotAFile,    // the name is taken by a directory, FIFO, socket or device
        Unwritable,  // cannot be made here (a directory that cannot be written)
    };

    explicit RunLock(std::filesystem::path file) : file_(std::move(file)) {}
    // Removes the lock file while still holding it, then lets go.
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    State TryLock();

private:
    // Tests reach afterOpen_ through it; the product never sets it.
    friend class RunLockTestSeam;

    std::filesystem::path file_;
    FileDescriptor fd_;
    bool held_ = false;
    // Runs between opening the lock file and locking it, when set.
    std::function<void()> afterOpen_;
};

}  // namespace tovanu
