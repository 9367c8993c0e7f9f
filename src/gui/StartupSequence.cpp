/*
 * Readies the run directory, obtains the site domain and repairs the engine file, sharing nothing
 * between the steps but the directory path. BindDomain can hold the sequence for as long as its
 * callback yields nothing usable, and the domain is the only result handed back.
 */
#include "gui/StartupSequence.h"

#include <system_error>

#include "data/Text.h"
#include "gui/EngineArchive.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsFiles.h"

namespace tovanu {

namespace fs = std::filesystem;

void PrepareRunDirectory(const fs::path& runDirectory) {
    // The error_code overloads keep a filesystem failure from throwing; the value is never read,
    // so each later call is tried regardless.
    std::error_code error;
    const fs::path config = runDirectory / "config";
    if (!fs::is_directory(config, error)) fs::create_directory(config, error);
    const fs::path scratch = config / "tmp";
    fs::remove_all(scratch, error);
    if (!fs::is_directory(scratch, error)) fs::create_directory(scratch, error);
}

std::string BindDomain(const fs::path& runDirectory, const AskForDomain& ask) {
    const ProfileFile mainFile(MainSettingsPath(runDirectory));
    // Empty text from the callback leads to another read, which picks up a domain the window has
    // just stored.
    for (;;) {
        std::string domain = ReadSiteDomain(mainFile);
        if (!domain.empty()) return domain;
        const std::string unstored = ask();
        if (!text::IsBlank(unstored)) return std::string(text::Trim(unstored));
    }
}

void RestoreEngineIfMissing(const fs::path& runDirectory, std::string_view archive) {
    if (EngineArchiveIntact(runDirectory, archive)) return;
    RestoreEngineArchive(runDirectory, archive);
}

std::string RunStartupSequence(const fs::path& runDirectory, std::string_view engineArchive,
                               const AskForDomain& ask) {
    PrepareRunDirectory(runDirectory);
    std::string domain = BindDomain(runDirectory, ask);
    RestoreEngineIfMissing(runDirectory, engineArchive);
    return domain;
}

}  // namespace tovanu
