// Loads the browser engine plugin (node.dll) at run time and makes panes
// from it; a placeholder pane stands in when the file is missing, is not a
// library, or is not our engine for this program's interface and Qt version.
#pragma once

#include <QLibrary>
#include <filesystem>
#include <string>

#include "gui/BrowserPane.h"

namespace tovanu {

class BrowserEngine {
public:
    // Nothing is loaded until the first pane is asked for.
    explicit BrowserEngine(std::filesystem::path enginePath);

    // Host-resolver rules and an extra trusted CA file for the engine (the
    // simulator mode); applied when the engine loads, before its first pane.
    void SetSimulatorRouting(std::string hostRules, std::string trustedCaFile);

    // A pane owned by `parent`: the engine's, or a placeholder.
    BrowserPane* CreatePane(QWidget* parent);

    // Loads the engine if not tried yet; true when panes come from it.
    bool Load();
    // Why the engine is not used (for tests and diagnostics); empty when it is.
    const std::string& Problem() const { return problem_; }

private:
    using CreatePaneFunction = BrowserPane* (*)(QWidget*);

    std::filesystem::path enginePath_;
    QLibrary library_;
    bool tried_ = false;
    CreatePaneFunction create_ = nullptr;
    std::string problem_;
    std::string hostRules_;
    std::string trustedCaFile_;
};

}  // namespace tovanu
