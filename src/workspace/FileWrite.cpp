/*
 * Writes through a randomly named sibling file that is flushed and closed before it is renamed
 * onto the target; `ok` and `why` carry the first failure through the steps, and a failed run
 * deletes the sibling.
 */
#include "workspace/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

namespace tovanu {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// For "a/list.csv" this gives a name like "a/list.csv.12345.part"; staying in the target's
// directory lets the final rename be a mere change of name.
std::filesystem::path TemporaryPath(const std::filesystem::path& path) {
    std::random_device random;
    std::filesystem::path name = path.filename();
    name += "." + std::to_string(random()) + ".part";
    return path.parent_path() / name;
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    const std::filesystem::path temporary = TemporaryPath(path);
    // "x": a new file only, never one (or a link) that is already there.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.string().c_str(), "wbx"));
    if (!file) return Fail(error, std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    std::string why = ok ? std::string() : std::strerror(errno);
    if (ok && std::fflush(file.get()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    // release() stops the deleter from closing a second time. The close runs even after a failed
    // write, because the file has to be closed before it is removed.
    if (std::fclose(file.release()) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    std::error_code code;
    if (ok) {
        std::filesystem::rename(temporary, path, code);
        if (code) {
            ok = false;
            why = code.message();
        }
    }
    if (!ok) {
        std::filesystem::remove(temporary, code);
        return Fail(error, why);
    }
    return true;
}

}  // namespace tovanu
