/*
 * Owns at most one descriptor and closes it once; -1 marks nothing owned, so moved-from and closed
 * objects do nothing.
 */
#include "data/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace tovanu {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

std::error_code FileDescriptor::Close() {
    const int fd = fd_;
    // Cleared before the close, so the destructor does not close the same number again even when
    // close fails.
    fd_ = -1;
    if (fd < 0) return {};
    return ::close(fd) == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
}

}  // namespace tovanu
