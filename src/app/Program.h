// What the program builds once the start-up sequence has bound the domain:
// MainWindow, its pages' handlers, the shop windows and the process-wide
// objects they share. main() and the end-to-end test both go through this
// one wiring.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/ProcessObjects.h"
#include "autopilot/FullAuto.h"
#include "gui/MainWindow.h"
#include "journal/ShipmentJournal.h"
#include "workspace/ui/WorkspacePage.h"

namespace tovanu {

class Autopilot;
class AutopilotTimer;
class MainWindowShopView;
class ShopLogin;

struct ProgramHooks {
    // The save dialog of downloads; the real one when empty.
    std::function<QString(const QString& name)> askSavePath;
    // The background work's clock (seconds since the epoch); the system's
    // when empty.
    std::function<std::int64_t()> now = {};
    // The seconds of one of the background work's minutes: 60 but in a
    // compressed demo or test.
    int minuteSeconds = 60;
};

class Program {
public:
    // `objects.siteDomain` must be bound; the member-site client is bound to
    // it. `makePane` makes every browser pane (member centre, shop login).
    Program(ProcessObjects& objects, std::filesystem::path runDirectory,
            BrowserPaneFactory makePane, ProgramHooks hooks = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    MainWindow& Window() { return *window_; }
    WorkspacePage& Workspace() { return *workspace_; }

    // The handlers of the shop buttons.
    void OpenShopLogin();
    void OpenBatchShipping();

    // The shipment journal's file under a run directory.
    static std::filesystem::path JournalPath(const std::filesystem::path& runDirectory);
    // Null when it could not be opened (nothing is ordered or posted then).
    ShipmentJournal* Journal() { return journal_.get(); }

    // The background work (自动发货, 全自动), the program's, shown on the main
    // window's strip.
    Autopilot& Background() { return *autopilot_; }

private:
    void ShowBackground();
    // 全自动's parts from the process's objects.
    FullAuto::Parts FullAutoParts();

    ProcessObjects& objects_;
    std::filesystem::path runDirectory_;
    BrowserPaneFactory makePane_;
    std::unique_ptr<ShipmentJournal> journal_;
    std::unique_ptr<MainWindow> window_;
    WorkspacePage* workspace_ = nullptr;  // owned by the window
    std::unique_ptr<MainWindowShopView> shopView_;
    std::unique_ptr<ShopLogin> shopLogin_;
    std::unique_ptr<Autopilot> autopilot_;
    std::unique_ptr<AutopilotTimer> autopilotTimer_;
    int autopilotWatch_ = 0;
    bool shopLoginOpen_ = false;  // the shop login window is up
};

}  // namespace tovanu
