#include "gui/BrowserEngine.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtGlobal>
#include <system_error>

#include "gui/PlaceholderPane.h"

namespace tovanu {

namespace {

using VersionFunction = int (*)();

// True when a new file can be created in `directory`; the probe is removed.
bool DirectoryWritable(const std::filesystem::path& directory) {
    QTemporaryFile probe(QDir(QString::fromStdU16String(directory.u16string()))
                             .filePath(QStringLiteral("write-check-XXXXXX")));
    return probe.open();
}

}  // namespace

BrowserEngine::BrowserEngine(std::filesystem::path enginePath)
    : enginePath_(std::move(enginePath)) {}

bool BrowserEngine::Load() {
    if (tried_) return create_ != nullptr;
    tried_ = true;
    std::error_code error;
    if (!std::filesystem::is_regular_file(enginePath_, error)) {
        problem_ = "missing";
        return false;
    }
    // The library stays loaded for the life of the process, even when it
    // turns out not to be ours: unloading code that may have run is unsafe.
    library_.setFileName(QString::fromStdU16String(enginePath_.u16string()));
    if (!library_.load()) {
        problem_ = "not loadable: " + library_.errorString().toStdString();
        return false;
    }
    auto abi = reinterpret_cast<VersionFunction>(library_.resolve("tovanu_browser_pane_abi"));
    auto qt =
        reinterpret_cast<VersionFunction>(library_.resolve("tovanu_browser_engine_qt_version"));
    auto create =
        reinterpret_cast<CreatePaneFunction>(library_.resolve("tovanu_create_browser_pane"));
    if (!abi || !qt || !create) {
        problem_ = "not a browser engine";
        return false;
    }
    if (abi() != kBrowserPaneAbiVersion || qt() != QT_VERSION) {
        problem_ = "built for another program version";
        return false;
    }
    if (!hostRules_.empty() || !trustedCaFile_.empty()) {
        using ConfigureFunction = int (*)(const char*, const char*);
        auto configure = reinterpret_cast<ConfigureFunction>(
            library_.resolve("tovanu_browser_engine_configure"));
        if (!configure || !configure(hostRules_.c_str(), trustedCaFile_.c_str())) {
            problem_ = "cannot take the simulator routing";
            return false;
        }
    }
    create_ = create;
    return true;
}

void BrowserEngine::SetSimulatorRouting(std::string hostRules, std::string trustedCaFile) {
    hostRules_ = std::move(hostRules);
    trustedCaFile_ = std::move(trustedCaFile);
}

BrowserPane* BrowserEngine::CreatePane(QWidget* parent) {
    if (Load()) {
        if (BrowserPane* pane = create_(parent)) return pane;
    }
    // Start-up restores a missing or damaged engine file; when it is still
    // not usable and the directory cannot be written, that is the cause.
    return new PlaceholderPane(parent, DirectoryWritable(enginePath_.parent_path())
                                           ? PlaceholderPane::DamagedEngineNotice()
                                           : PlaceholderPane::UnwritableDirectoryNotice());
}

}  // namespace tovanu
