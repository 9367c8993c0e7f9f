// Storage of the browser panes under the run directory.
#pragma once

#include <filesystem>

#include "gui/BrowserPane.h"

namespace tovanu {

// Creates `directory` (and its parents) when missing. Returns it, or an empty
// path when it cannot be a folder (a file stands there, no right to create
// it): a pane given the empty path keeps its cookies in memory for the
// session and writes nothing.
std::filesystem::path BrowserStorageDirectory(const std::filesystem::path& directory);

// Makes runDirectory/cookie/ the pane's local-storage and cookie-jar
// directory (see BrowserStorageDirectory).
void ApplyBrowserStorage(BrowserPane& pane, const std::filesystem::path& runDirectory);

}  // namespace tovanu
