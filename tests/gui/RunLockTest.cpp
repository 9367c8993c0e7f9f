#include "gui/RunLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>

#include "GuiTestSupport.h"
#include "data/FileDescriptor.h"

namespace tovanu {

// Reaches the lock's step between opening the lock file and locking it.
class RunLockTestSeam {
public:
    static void AfterOpen(RunLock& lock, std::function<void()> hook) {
        lock.afterOpen_ = std::move(hook);
    }
};

static void PrintTo(RunLock::State state, std::ostream* out) {
    switch (state) {
        case RunLock::State::Held:
            *out << "Held";
            return;
        case RunLock::State::Busy:
            *out << "Busy";
            return;
        case RunLock::State::NotAFile:
            *out << "NotAFile";
            return;
        case RunLock::State::Unwritable:
            *out << "Unwritable";
            return;
    }
    *out << "State(" << static_cast<int>(state) << ")";
}

namespace {

using test::TempRunDirectory;

// What another copy finds at `path`, looked at the way any program would
// lock it: true when the file there is locked.
bool LockedAtTheName(const std::filesystem::path& path) {
    FileDescriptor probe(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_TRUE(probe.IsOpen()) << errno;
    return ::flock(probe.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A copy opens the lock file while the holder is ending: the holder removes
// the file, still holding it, and lets go, so the copy's lock lands on a file
// no longer at that name. The copy must lock the file at the name instead;
// one left holding the removed file would run beside the next copy, which
// makes and locks a fresh one.
TEST(RunLock, CopyThatOpenedTheFileOfAHolderThatEndedLocksTheFileAtTheName) {
    TempRunDirectory run;
    const std::filesystem::path lock = run.Path() / "tovanu.lock";
    std::optional<RunLock> holder(std::in_place, lock);
    ASSERT_EQ(holder->TryLock(), RunLock::State::Held);

    RunLock copy(lock);
    int opened = 0;
    RunLockTestSeam::AfterOpen(copy, [&] {
        if (++opened == 1) holder.reset();
    });
    EXPECT_EQ(copy.TryLock(), RunLock::State::Held);
    EXPECT_FALSE(holder);
    // The removed file, then the fresh one at the name.
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(LockedAtTheName(lock));
    RunLock third(lock);
    EXPECT_EQ(third.TryLock(), RunLock::State::Busy);
}

}  // namespace
}  // namespace tovanu
