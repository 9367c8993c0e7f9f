// Restoring the browser engine from the ZIP archive carried in the program.
#pragma once

#include <filesystem>
#include <string_view>

namespace tovanu {

// The ZIP archive built into the program: one deflated member, node.dll.
std::string_view EmbeddedEngineArchive();

// Writes `archive` to runDirectory/data, unpacks its members into
// runDirectory and deletes data again. Each member is written beside its
// final name and renamed into place only when it unpacked completely, so a
// damaged archive never leaves half a file behind. Members whose names would
// land outside runDirectory are skipped. True when every member was restored.
bool RestoreEngineArchive(const std::filesystem::path& runDirectory, std::string_view archive);

}  // namespace tovanu
