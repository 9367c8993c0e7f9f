#include "gui/RunLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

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

// Shared by the starters of the test below, in memory they all map.
struct Tally {
    std::atomic<bool> go{false};
    std::atomic<int> holders{0};    // starters that hold the lock now
    std::atomic<int> overlaps{0};   // times a starter found another holding it too
    std::atomic<int> notAtName{0};  // times the file at the name was not the one held
    std::atomic<int> held[2] = {0, 0};
};

// Each starter takes the lock and lets it go, again and again, as copies of
// the program started and ended in a row would. At no time do two hold it,
// and whoever holds it holds the file at the name.
TEST(RunLock, TwoStartersInARowNeverHoldItTogether) {
    TempRunDirectory run;
    const std::filesystem::path lock = run.Path() / "tovanu.lock";
    void* memory =
        ::mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Tally* tally = new (memory) Tally;
    constexpr int kRounds = 2000;
    std::vector<pid_t> starters;
    for (int starter = 0; starter < 2; ++starter) {
        const pid_t child = ::fork();
        EXPECT_GE(child, 0);
        if (child < 0) break;
        if (child != 0) {
            starters.push_back(child);
            continue;
        }
        while (!tally->go) {
        }
        for (int round = 0; round < kRounds; ++round) {
            RunLock copy(lock);
            if (copy.TryLock() != RunLock::State::Held) continue;
            if (tally->holders.fetch_add(1) != 0) ++tally->overlaps;
            // Another open of the name, as a third copy would: it must be
            // the file held, so its lock is refused.
            {
                FileDescriptor probe(::open(lock.c_str(), O_RDWR | O_CLOEXEC));
                if (!probe.IsOpen() || ::flock(probe.Get(), LOCK_EX | LOCK_NB) == 0 ||
                    errno != EWOULDBLOCK)
                    ++tally->notAtName;
            }
            ++tally->held[starter];
            --tally->holders;
        }
        ::_exit(0);
    }
    tally->go = true;
    for (const pid_t starter : starters) {
        int status = 0;
        ASSERT_EQ(::waitpid(starter, &status, 0), starter);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(tally->overlaps.load(), 0);
    EXPECT_EQ(tally->notAtName.load(), 0);
    // Each took it in turn.
    EXPECT_GT(tally->held[0].load(), 0);
    EXPECT_GT(tally->held[1].load(), 0);
    tally->~Tally();
    ::munmap(memory, sizeof(Tally));
}

}  // namespace
}  // namespace tovanu
