#include "gui/QuietMessages.h"

#include <QtGlobal>

namespace tovanu {

namespace {

QtMessageHandler previousHandler = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsStartupNoise(type, message)) return;
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

bool IsStartupNoise(QtMsgType type, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return true;
    // Notices of a normal start: Qt picks a runtime directory of its own, and
    // the engine runs without its sandbox when started as root (run.sh).
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
           message == QLatin1String("Sandboxing disabled by user.");
}

void InstallQuietMessages() {
    previousHandler = qInstallMessageHandler(QuietHandler);
}

}  // namespace tovanu
