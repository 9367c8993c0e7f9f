#include "gui/EngineArchive.h"

#include <unzip.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tovanu {

namespace fs = std::filesystem;

namespace {

struct UnzipCloser {
    void operator()(void* handle) const { unzClose(handle); }
};
using UnzipHandle = std::unique_ptr<void, UnzipCloser>;

constexpr char kArchiveFileName[] = "data";

// A file made anew for writing. Whatever stands at the path (a file left
// behind, or a symbolic link planted there) is removed first, and the file
// is created exclusively without following links, so nothing outside the
// run directory is ever written through it.
class NewFile {
public:
    explicit NewFile(const fs::path& path) {
        std::error_code error;
        fs::remove(path, error);
        if (error) return;
#ifdef _WIN32
        fd_ =
            _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        Close();
    }

    explicit operator bool() const {
        return fd_ >= 0;
    }

    bool Write(const char* data, std::size_t size) {
        while (fd_ >= 0 && size > 0) {
#ifdef _WIN32
            const int written = _write(fd_, data, static_cast<unsigned>(size));
#else
            const ssize_t written = write(fd_, data, size);
#endif
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return fd_ >= 0;
    }

    // Flushes the bytes to the disk and closes the file; true when both worked.
    bool FlushAndClose() {
        if (fd_ < 0) return false;
#ifdef _WIN32
        const bool flushed = _commit(fd_) == 0;
#else
        const bool flushed = fsync(fd_) == 0;
#endif
        return Close() && flushed;
    }

private:
    bool Close() {
        if (fd_ < 0) return false;
#ifdef _WIN32
        const bool closed = _close(fd_) == 0;
#else
        const bool closed = close(fd_) == 0;
#endif
        fd_ = -1;
        return closed;
    }

    int fd_ = -1;
};

bool WriteFile(const fs::path& path, std::string_view bytes) {
    NewFile out(path);
    return out && out.Write(bytes.data(), bytes.size()) && out.FlushAndClose();
}

// A member name that stays inside the target directory: relative, without
// "..", drive or root parts.
bool IsSafeMemberName(const std::string& name) {
    if (name.empty() || name.find('\\') != std::string::npos) return false;
    const fs::path path(name);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    for (const auto& part : path) {
        if (part == "..") return false;
    }
    return true;
}

// Unpacks the archive's current member of `expectedSize` bytes to `target`,
// through a temporary file next to it that is flushed to the disk before it
// takes the final name.
bool ExtractCurrentMember(unzFile zip, std::uint64_t expectedSize, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    fs::path partial = target;
    partial += ".part";
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    bool ok = true;
    std::uint64_t written = 0;
    {
        NewFile out(partial);
        ok = static_cast<bool>(out);
        std::array<char, 64 * 1024> buffer;
        while (ok) {
            const int read = unzReadCurrentFile(zip, buffer.data(), buffer.size());
            if (read < 0) ok = false;
            if (read <= 0) break;
            ok = out.Write(buffer.data(), static_cast<std::size_t>(read));
            written += static_cast<std::uint64_t>(read);
        }
        ok = out.FlushAndClose() && ok;
    }
    // A damaged stream can end early; the CRC is checked only for a member
    // read to its full size.
    if (written != expectedSize) ok = false;
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    if (ok) {
        fs::rename(partial, target, error);
        ok = !error;
    }
    if (!ok) fs::remove(partial, error);
    return ok;
}

// Calls `visit(info, name)` for every member of `zip` that is not a folder;
// stops at the first false. False when the archive cannot be walked.
template <class Visit>
bool ForEachMember(unzFile zip, Visit&& visit) {
    int step = unzGoToFirstFile(zip);
    if (step != UNZ_OK) return false;
    for (; step == UNZ_OK; step = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        std::array<char, 1024> name{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size() - 1, nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            return false;
        }
        const std::string memberName(name.data());
        if (!memberName.empty() && memberName.back() == '/') continue;  // a folder entry
        if (!visit(info, memberName)) return false;
    }
    return step == UNZ_END_OF_LIST_OF_FILE;
}

bool UnpackAll(const fs::path& archivePath, const fs::path& directory) {
    UnzipHandle zip(unzOpen64(archivePath.string().c_str()));
    if (!zip) return false;
    bool ok = true;
    const bool walked =
        ForEachMember(zip.get(), [&](const unz_file_info64& info, const std::string& name) {
            if (!IsSafeMemberName(name) || !ExtractCurrentMember(zip.get(), info.uncompressed_size,
                                                                 directory / fs::path(name))) {
                ok = false;
            }
            return true;
        });
    return ok && walked;
}

// minizip reading an archive held in memory.
struct MemoryArchive {
    std::string_view bytes;
    std::uint64_t position = 0;

    static voidpf Open(voidpf opaque, const void*, int) { return opaque; }
    static uLong Read(voidpf, voidpf stream, void* buffer, uLong size) {
        auto& self = *static_cast<MemoryArchive*>(stream);
        const std::uint64_t left =
            self.position < self.bytes.size() ? self.bytes.size() - self.position : 0;
        const uLong count = static_cast<uLong>(std::min<std::uint64_t>(size, left));
        std::memcpy(buffer, self.bytes.data() + self.position, count);
        self.position += count;
        return count;
    }
    static uLong Write(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T Tell(voidpf, voidpf stream) {
        return static_cast<MemoryArchive*>(stream)->position;
    }
    static long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto& self = *static_cast<MemoryArchive*>(stream);
        std::uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = self.position;
        if (origin == ZLIB_FILEFUNC_SEEK_END) base = self.bytes.size();
        if (base + offset > self.bytes.size()) return -1;
        self.position = base + offset;
        return 0;
    }
    static int Close(voidpf, voidpf) { return 0; }
    static int Error(voidpf, voidpf) { return 0; }
};

// True when `path` is a regular file of `size` bytes whose CRC-32 is `crc`.
bool FileMatches(const fs::path& path, std::uint64_t size, std::uint32_t crc) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)) || error ||
        fs::file_size(path, error) != size || error) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(256 * 1024);
    uLong sum = crc32(0L, Z_NULL, 0);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0)
            sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
    }
    return in.eof() && !in.bad() && sum == crc;
}

}  // namespace

bool EngineArchiveIntact(const fs::path& runDirectory, std::string_view archive) {
    MemoryArchive memory{archive};
    zlib_filefunc64_def functions{
        &MemoryArchive::Open, &MemoryArchive::Read,  &MemoryArchive::Write, &MemoryArchive::Tell,
        &MemoryArchive::Seek, &MemoryArchive::Close, &MemoryArchive::Error, &memory};
    UnzipHandle zip(unzOpen2_64("", &functions));
    if (!zip) return false;
    return ForEachMember(zip.get(), [&](const unz_file_info64& info, const std::string& name) {
        return IsSafeMemberName(name) &&
               FileMatches(runDirectory / fs::path(name), info.uncompressed_size,
                           static_cast<std::uint32_t>(info.crc));
    });
}

bool RestoreEngineArchive(const fs::path& runDirectory, std::string_view archive) {
    const fs::path archivePath = runDirectory / kArchiveFileName;
    bool ok = WriteFile(archivePath, archive) && UnpackAll(archivePath, runDirectory);
    std::error_code error;
    fs::remove(archivePath, error);
    return ok;
}

}  // namespace tovanu
