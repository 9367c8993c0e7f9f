// Writing a file whole or not at all.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tovanu {

// Writes `bytes` to a new temporary file beside `path`, then renames it over
// `path`, so `path` never holds half a file. On failure nothing is left
// behind and `error` says why (when given).
bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes,
                    std::string* error = nullptr);

}  // namespace tovanu
