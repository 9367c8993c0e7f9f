/*
 * Gives a pane one folder under the run directory for both its local storage and its cookies,
 * making it when needed.
 */
#include "gui/BrowserStorage.h"

#include <system_error>

namespace tovanu {

std::filesystem::path BrowserStorageDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    if (std::filesystem::is_directory(directory, error)) return directory;
    std::filesystem::create_directories(directory, error);
    // Asks the file system again instead of trusting `error`, so a folder that something else made
    // meanwhile still counts.
    return std::filesystem::is_directory(directory, error) ? directory : std::filesystem::path();
}

void ApplyBrowserStorage(BrowserPane& pane, const std::filesystem::path& runDirectory) {
    const std::filesystem::path directory = BrowserStorageDirectory(runDirectory / "cookie");
    pane.SetLocalStorageDirectory(directory);
    pane.SetCookieJarDirectory(directory);
}

}  // namespace tovanu
