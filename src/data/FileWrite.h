// Writing a file whole or not at all, and durably: once a write returns
// success the new content survives a power cut, never half of it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tovanu {

// Writes `bytes` to a new temporary file beside `path`, flushes it to the
// disk, renames it over `path` and flushes the directory. `path` never holds
// half a file. On failure nothing is left behind; the code says why.
std::error_code WriteFileWhole(const std::filesystem::path& path, std::string_view bytes);

// Flushes the finished file `from` to the disk, renames it over `to` and
// flushes the directory of `to`, so the rename is kept too.
std::error_code RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// A name for a temporary beside `name`: `name` cut at a character boundary
// so that the result with `suffix` stays within the 255 bytes a file name
// may have, then `suffix`.
std::string NameWithin255(std::string_view name, std::string_view suffix);

// The reason of a failed file operation as the seller reads it (GBK).
std::string FailureText(std::error_code code);

}  // namespace tovanu
