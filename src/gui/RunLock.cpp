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
// Never waits on a FIFO and never takes a terminal as the controlling one.
constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Something at `path` that is neither a file nor a link: a directory, a
// FIFO, a socket or a device. No lock of ours, and not ours to remove.
bool IsOtherThanAFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISLNK(status.st_mode);
}

}  // namespace

RunLock::~RunLock() {
    if (held_) ::unlink(file_.c_str());
}

RunLock::State RunLock::TryLock() {
    if (held_) return State::Held;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Looked at before the open, which could have side effects on a device.
        if (IsOtherThanAFile(file_)) return State::NotAFile;
        FileDescriptor fd(::open(file_.c_str(), O_RDWR | O_CREAT | kOpenFlags, S_IRUSR | S_IWUSR));
        int error = errno;
        // A file of another user's that may be read can still be locked.
        if (!fd.IsOpen() && error == EACCES) {
            fd = FileDescriptor(::open(file_.c_str(), O_RDONLY | kOpenFlags));
            error = errno;
        }
        if (!fd.IsOpen()) {
            // A link, or a file no one of this user can read: never a lock
            // this program holds. Made anew, when the directory lets us.
            if ((error == ELOOP || error == EACCES) && ::unlink(file_.c_str()) == 0) continue;
            return IsOtherThanAFile(file_) ? State::NotAFile : State::Unwritable;
        }
        struct stat opened {};
        if (::fstat(fd.Get(), &opened) != 0) return State::Unwritable;
        if (!S_ISREG(opened.st_mode)) return State::NotAFile;
        if (afterOpen_) afterOpen_();
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? State::Busy : State::Unwritable;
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
    return State::Unwritable;
}

}  // namespace tovanu
