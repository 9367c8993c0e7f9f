// Storage of the member-centre pane under the run directory.
#pragma once

#include <filesystem>

#include "gui/BrowserPane.h"

namespace tovanu {

// Creates runDirectory/cookie/ when missing and makes it the pane's
// local-storage and cookie-jar directory.
void ApplyBrowserStorage(BrowserPane& pane, const std::filesystem::path& runDirectory);

}  // namespace tovanu
