#include "gui/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tovanu {

namespace {

constexpr int kAttempts = 8;

}  // namespace

RunLock::~RunLock() {
    if (held_) ::unlink(file_.c_str());
}

RunLock::State RunLock::TryLock() {
    if (held_) return State::Held;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        FileDescriptor fd(
            ::open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        // A file of another user's that may be read can still be locked.
        if (!fd.IsOpen() && errno == EACCES)
            fd = FileDescriptor(::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.IsOpen()) {
            // A link, or a file no one of this user can read: never a lock
            // this program holds. Made anew, when the directory lets us.
            if ((errno == ELOOP || errno == EACCES) && ::unlink(file_.c_str()) == 0) continue;
            return State::Unavailable;
        }
        struct stat opened {};
        if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return State::Unavailable;
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
        }
        // Still the file at that name: a holder that ended may have removed
        // the one opened, and a copy that locks the new one would run too.
        struct stat named {};
        if (::lstat(file_.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino)
            continue;
        // For a person who looks: which process holds it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd.Get(), 0) == 0) {
            [[maybe_unused]] const auto written = ::pwrite(fd.Get(), pid.data(), pid.size(), 0);
        }
        fd_ = std::move(fd);
        held_ = true;
        return State::Held;
    }
    return State::Unavailable;
}

}  // namespace tovanu
