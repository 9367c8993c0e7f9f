// Restoring the browser engine from the ZIP archive carried in the program.
#pragma once

#include <filesystem>
#include <string_view>

namespace tovanu {

// The ZIP archive built into the program: one deflated member, node.dll.
std::string_view EmbeddedEngineArchive();

// Writes `archive` to runDirectory/data, unpacks its members into
// runDirectory and deletes data again. Each member is written beside its
// final name, flushed to the disk and renamed into place only when it
// unpacked completely, so neither a damaged archive nor a crash leaves half
// a file behind. Members whose names would land outside runDirectory are
// skipped. The scratch files are created anew, never written through a link
// found at their place. True when every member was restored.
bool RestoreEngineArchive(const std::filesystem::path& runDirectory, std::string_view archive);

// True when runDirectory holds every member of `archive` as a regular file
// with the size and CRC-32 that the archive records for it; false when one
// is missing or differs, or the archive cannot be read.
bool EngineArchiveIntact(const std::filesystem::path& runDirectory, std::string_view archive);

}  // namespace tovanu
