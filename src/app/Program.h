// What the program builds once the start-up sequence has bound the domain:
// MainWindow, its pages' handlers and the process-wide objects they share.
// main() and the end-to-end test both go through this one wiring.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "gui/MainWindow.h"
#include "gui/ProcessObjects.h"
#include "workspace/ui/WorkspacePage.h"

namespace tovanu {

struct ProgramHooks {
    // The save dialog of downloads; the real one when empty.
    std::function<QString(const QString& name)> askSavePath;
};

class Program {
public:
    // `objects.siteDomain` must be bound; the member-site client is bound to it.
    Program(ProcessObjects& objects, std::filesystem::path runDirectory,
            const BrowserPaneFactory& makePane, ProgramHooks hooks = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    MainWindow& Window() { return *window_; }
    WorkspacePage& Workspace() { return *workspace_; }

private:
    ProcessObjects& objects_;
    std::unique_ptr<MainWindow> window_;
    WorkspacePage* workspace_ = nullptr;  // owned by the window
};

// The batch-shipping window's entry checks: a shop, then a member logged in.
// Returns true when the window may open.
bool BatchShippingAllowed(const MainWindowControls& controls, const MemberApi& memberApi);

}  // namespace tovanu
