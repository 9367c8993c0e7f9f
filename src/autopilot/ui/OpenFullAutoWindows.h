// The ways into the windows of 全自动: one of each at a time, over the main
// window (parts.mainWindow); a window already open comes to the front.
#pragma once

#include "autopilot/ui/FullAutoWindowParts.h"

namespace tovanu {

class FullAutoSettingsWindow;
class HeldOrdersWindow;

// The strip's "全自动设置".
FullAutoSettingsWindow* OpenFullAutoSettings(const FullAutoWindowParts& parts);
// "待处理" of the settings window.
HeldOrdersWindow* OpenHeldOrdersWindow(const FullAutoWindowParts& parts);

}  // namespace tovanu
