// One INI settings file, read and written key by key like the Windows
// private-profile functions.
//
// The file holds GBK bytes: "[section]" header lines, each followed by
// "key=value" lines. Section and key names match with ASCII letters folded
// and surrounding blanks ignored. Lines end at CR LF, LF or a lone CR; new
// lines are written with CR LF. Nothing is cached: every Read looks at the
// file as it is now, every Write replaces one key on disk at once. Files are
// written readable by their owner only (they hold the remembered password
// and the shop's cookies, which are scrambled, not encrypted).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovanu {

class ProfileFile {
public:
    // Longest value a read returns, in bytes.
    static constexpr std::size_t kMaxValueBytes = 10239;

    explicit ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const { return path_; }

    // The value of the first `key` in a `section` of that name, without its
    // surrounding blanks and without one pair of matching surrounding quotes
    // (" or '), cut to kMaxValueBytes (never inside a double-byte
    // character). Empty when the file, section or key is missing.
    std::string Read(std::string_view section, std::string_view key) const;

    // Sets `key` in `section` to `value`: the key's line is replaced in place,
    // a new key goes after the last line of its section, a new section goes at
    // the end of the file; every other byte of the file stays as it was. The
    // new file is written beside the old one and renamed over it, so a crash
    // leaves either the old or the new file. False, with the file untouched,
    // when a name or the value holds CR, LF or NUL, when the key is blank,
    // holds "=" or starts with "[" or ";", when the section holds "]" or ends in half a character,
    // or when the file cannot be read or written (its directory is never created).
    bool Write(std::string_view section, std::string_view key, std::string_view value);

private:
    std::filesystem::path path_;
};

}  // namespace tovanu
