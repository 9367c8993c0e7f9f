// Keeps the terminal quiet unless something is wrong: Qt's and the browser
// engine's debug and info output and their start-up notices are dropped;
// warnings and errors still reach the terminal.
#pragma once

#include <QString>
#include <QtGlobal>

namespace tovanu {

// Installs the filter for the whole process; call it before QApplication.
void InstallQuietMessages();

// True for a message the filter drops.
bool IsStartupNoise(QtMsgType type, const QString& message);

}  // namespace tovanu
