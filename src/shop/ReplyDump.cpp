#include "shop/ReplyDump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "data/FileDescriptor.h"
#include "shop/DumpFileName.h"

namespace tovanu {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool WriteReplyDump(const std::filesystem::path& directory, std::string_view tradeId,
                    std::string_view reply) {
    const std::filesystem::path path = directory / DumpFileName(tradeId);
    // Whatever lies under the name goes (a link itself, not what it points
    // to); the new file is made exclusively, so nothing planted in between
    // is written through.
    ::unlink(path.c_str());
    const FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.IsOpen()) return false;
    return WriteAll(file.Get(), reply);
}

}  // namespace tovanu
