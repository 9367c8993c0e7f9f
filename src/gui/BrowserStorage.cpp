#include "gui/BrowserStorage.h"

#include <system_error>

namespace tovanu {

void ApplyBrowserStorage(BrowserPane& pane, const std::filesystem::path& runDirectory) {
    const std::filesystem::path directory = runDirectory / "cookie";
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        std::filesystem::create_directory(directory, error);
    }
    pane.SetLocalStorageDirectory(directory);
    pane.SetCookieJarDirectory(directory);
}

}  // namespace tovanu
