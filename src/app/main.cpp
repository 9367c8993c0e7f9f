// Program entry: the process-wide objects, the start-up sequence, MainWindow
// and the event loop. Closing MainWindow ends the program with exit code 0.
#include <QApplication>
#include <cstdio>
#include <utility>

#include "app/ProcessObjects.h"
#include "app/Program.h"
#include "app/SimulatorMode.h"
#include "app/Usage.h"
#include "data/AllocatorTuning.h"
#include "gui/BrowserEngine.h"
#include "gui/ChineseTranslations.h"
#include "gui/DomainBindingWindow.h"
#include "gui/EngineArchive.h"
#include "gui/GuiPumpHooks.h"
#include "gui/MessageBoxNotifier.h"
#include "gui/QuietMessages.h"
#include "gui/RunDirectory.h"
#include "gui/SingleInstance.h"
#include "gui/StartupSequence.h"

int main(int argc, char** argv) {
    using namespace tovanu;
    // Before the application object: it needs a window system.
    if (AsksForUsage(argc, argv)) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    TuneAllocator();
    InstallQuietMessages();
    // The browser engine is loaded later, from a plugin; it needs this set
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Only closing MainWindow ends the program, not the closing of the domain
    // window or of a message box during start-up.
    app.setQuitOnLastWindowClosed(false);
    LoadChineseTranslations();

    const SimulatorModeParse simulator = ParseSimulatorMode(QCoreApplication::arguments());
    if (!simulator.error.empty()) {
        std::fprintf(stderr, "tovanu: %s\n", simulator.error.c_str());
        return 2;
    }

    MessageBoxNotifier notifier;
    if (!simulator.messageLog.empty()) notifier.SetLogFile(simulator.messageLog);
    ScopedNotifier installedNotifier(notifier);
    GuiPumpHooks pumpHooks;
    const std::filesystem::path runDirectory = RunDirectory();
    SingleInstance singleInstance(runDirectory);
    switch (singleInstance.Acquire()) {
        case SingleInstance::Start::Run:
            break;
        case SingleInstance::Start::OtherCopyRuns:
            return singleInstance.HandOver();
        case SingleInstance::Start::LockNotAFile:
            return SingleInstance::RefuseLockNotAFile();
    }
    // Released by its destructor, after MainWindow is gone: the exit cleanup.
    ProcessObjects objects(runDirectory);
    objects.siteDomain = RunStartupSequence(runDirectory, EmbeddedEngineArchive(),
                                            [&] { return DomainBindingWindow::Ask(runDirectory); });

    BrowserEngine engine(runDirectory / kEngineFileName);
    if (simulator.mode) {
        std::string error;
        if (!ApplySimulatorMode(*simulator.mode, objects.shopClient->Hosts(), engine, error)) {
            std::fprintf(stderr, "tovanu: %s\n", error.c_str());
            return 2;
        }
    }
    ProgramHooks hooks;
    hooks.minuteSeconds = simulator.minuteSeconds;
    Program program(
        objects, runDirectory, [&engine](QWidget* parent) { return engine.CreatePane(parent); },
        std::move(hooks));
    MainWindow& window = program.Window();
    if (simulator.mode) {
        window.setWindowTitle(window.windowTitle() + SimulatorCaption(*simulator.mode));
    }
    QObject::connect(&window, &MainWindow::Closed, &app, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
