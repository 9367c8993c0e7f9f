#include "autopilot/ui/OpenFullAutoWindows.h"

#include "autopilot/ui/FullAutoSettingsWindow.h"
#include "autopilot/ui/HeldOrdersWindow.h"
#include "gui/MainWindow.h"

namespace tovanu {

namespace {

template <typename Window>
Window* OpenOne(const FullAutoWindowParts& parts, const QString& name) {
    QWidget* parent = parts.mainWindow;
    Window* window =
        parent ? parent->findChild<Window*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    if (window == nullptr) window = new Window(parts, parent);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace

FullAutoSettingsWindow* OpenFullAutoSettings(const FullAutoWindowParts& parts) {
    return OpenOne<FullAutoSettingsWindow>(parts, QStringLiteral("全自动设置"));
}

HeldOrdersWindow* OpenHeldOrdersWindow(const FullAutoWindowParts& parts) {
    return OpenOne<HeldOrdersWindow>(parts, QStringLiteral("待处理"));
}

}  // namespace tovanu
