/*
 * Replaces files through a temporary in the same directory: the bytes are written, the temporary
 * is flushed and renamed over the target, and then the directory is flushed. Steps report failure
 * as an error code and the first failure wins; FailureText turns such a code into a GBK message.
 */
#include "data/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include "data/Charset.h"
#include "data/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace tovanu {

namespace {

constexpr std::size_t kNameMax = 255;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code SyncPath(const std::filesystem::path& path, int flags) {
    FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC));
    if (file.Get() < 0) return LastError();
    if (::fsync(file.Get()) != 0) return LastError();
    return file.Close();
}

std::filesystem::path DirectoryOf(const std::filesystem::path& path) {
    // A bare name such as "a.txt" has an empty parent, which open would reject, so it maps to the
    // current directory.
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

std::error_code WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal interrupted the call before anything was written; the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            return LastError();
        }
        // write may take fewer bytes than asked: if 60 of 100 are accepted, the next pass sends
        // the remaining 40.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string RandomSuffix() {
    std::random_device random;
    char text[16];
    std::snprintf(text, sizeof text, ".%08x.part", static_cast<unsigned>(random()));
    return text;
}

}  // namespace

std::string NameWithin255(std::string_view name, std::string_view suffix) {
    std::size_t keep = name.size();
    if (keep + suffix.size() > kNameMax) {
        // With a 14-byte suffix from RandomSuffix, a 250-byte name is cut to 241 bytes, or a
        // little less when byte 241 continues a character. `keep` is below the name's size here,
        // so name[keep] can be read.
        keep = suffix.size() < kNameMax ? kNameMax - suffix.size() : 0;
        // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
    }
    return std::string(name.substr(0, keep)) + std::string(suffix);
}

std::error_code RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The content must reach the disk before the name does; otherwise a power cut could leave `to`
    // naming a file whose data was not yet written.
    if (const auto code = SyncPath(from, O_RDONLY)) return code;
    std::error_code code;
    std::filesystem::rename(from, to, code);
    if (code) return code;
    return SyncPath(DirectoryOf(to), O_RDONLY | O_DIRECTORY);
}

std::error_code WriteFileWhole(const std::filesystem::path& path, std::string_view bytes) {
    if (!path.has_filename()) return std::make_error_code(std::errc::is_a_directory);
    const std::filesystem::path temporary =
        path.parent_path() / NameWithin255(path.filename().string(), RandomSuffix());
    // A new file only, never one (or a link) that is already there.
    FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (file.Get() < 0) return LastError();
    std::error_code code = WriteAll(file.Get(), bytes);
    // The close runs even after a failed write, but its error counts only when there is no earlier
    // one to report.
    if (const auto closed = file.Close(); !code) code = closed;
    if (!code) code = RenameDurably(temporary, path);
    std::error_code ignored;
    if (code) std::filesystem::remove(temporary, ignored);  // a no-op once renamed
    return code;
}

std::string FailureText(std::error_code code) {
    // LastError uses the generic category while library calls may use the system one; on this
    // platform both carry errno numbers.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
            case ENAMETOOLONG:
                return charset::Gbk("文件名过长");
            case EACCES:
            case EPERM:
                return charset::Gbk("没有权限写入此位置");
            case ENOSPC:
            case EDQUOT:
                return charset::Gbk("磁盘空间不足");
            case ENOENT:
                return charset::Gbk("文件夹不存在");
            case ENOTDIR:
                return charset::Gbk("路径中有一项不是文件夹");
            case EISDIR:
                return charset::Gbk("已有同名的文件夹");
            case EROFS:
                return charset::Gbk("磁盘只读，不能写入");
            case EIO:
                return charset::Gbk("读写磁盘出错");
            default:
                break;
        }
    }
    return charset::Gbk("写入失败，错误码 ") + std::to_string(code.value());
}

}  // namespace tovanu
