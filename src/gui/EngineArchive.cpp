#include "gui/EngineArchive.h"

#include <unzip.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace tovanu {

namespace fs = std::filesystem;

namespace {

struct UnzipCloser {
    void operator()(void* handle) const { unzClose(handle); }
};
using UnzipHandle = std::unique_ptr<void, UnzipCloser>;

constexpr char kArchiveFileName[] = "data";

bool WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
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
// through a temporary file next to it.
bool ExtractCurrentMember(unzFile zip, std::uint64_t expectedSize, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    fs::path partial = target;
    partial += ".part";
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    bool ok = true;
    std::uint64_t written = 0;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        ok = static_cast<bool>(out);
        std::array<char, 64 * 1024> buffer;
        while (ok) {
            const int read = unzReadCurrentFile(zip, buffer.data(), buffer.size());
            if (read < 0) ok = false;
            if (read <= 0) break;
            out.write(buffer.data(), read);
            written += static_cast<std::uint64_t>(read);
            ok = static_cast<bool>(out);
        }
        out.close();
        ok = ok && static_cast<bool>(out);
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

bool UnpackAll(const fs::path& archivePath, const fs::path& directory) {
    UnzipHandle zip(unzOpen64(archivePath.string().c_str()));
    if (!zip) return false;
    bool ok = true;
    int step = unzGoToFirstFile(zip.get());
    if (step != UNZ_OK) return false;
    for (; step == UNZ_OK; step = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        std::array<char, 1024> name{};
        if (unzGetCurrentFileInfo64(zip.get(), &info, name.data(), name.size() - 1, nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            return false;
        }
        const std::string memberName(name.data());
        if (!memberName.empty() && memberName.back() == '/') continue;  // a folder entry
        if (!IsSafeMemberName(memberName)) {
            ok = false;
            continue;
        }
        if (!ExtractCurrentMember(zip.get(), info.uncompressed_size,
                                  directory / fs::path(memberName)))
            ok = false;
    }
    return ok && step == UNZ_END_OF_LIST_OF_FILE;
}

}  // namespace

bool RestoreEngineArchive(const fs::path& runDirectory, std::string_view archive) {
    const fs::path archivePath = runDirectory / kArchiveFileName;
    bool ok = WriteFile(archivePath, archive) && UnpackAll(archivePath, runDirectory);
    std::error_code error;
    fs::remove(archivePath, error);
    return ok;
}

}  // namespace tovanu
