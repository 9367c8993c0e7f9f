// The plugin's entry points, looked up by name by the program's loader.
#include <QtGlobal>

#include "EngineLanguage.h"
#include "EngineSettings.h"
#include "WebEnginePane.h"

extern "C" {

// The BrowserPane interface version this library was built for.
Q_DECL_EXPORT int tovanu_browser_pane_abi() {
    return tovanu::kBrowserPaneAbiVersion;
}

// The Qt version this library was built with (QT_VERSION).
Q_DECL_EXPORT int tovanu_browser_engine_qt_version() {
    return QT_VERSION;
}

// Host-resolver rules and an extra trusted CA file (UTF-8, may be empty),
// before the first pane; non-zero when taken.
Q_DECL_EXPORT int tovanu_browser_engine_configure(const char* hostRules, const char* caFile) {
    return tovanu::engine::EngineSettings::Configure(QString::fromUtf8(hostRules),
                                                     QString::fromUtf8(caFile))
               ? 1
               : 0;
}

// A new pane owned by `parent` (Qt ownership).
Q_DECL_EXPORT tovanu::BrowserPane* tovanu_create_browser_pane(QWidget* parent) {
    tovanu::engine::UseProgramLanguage();
    return new tovanu::engine::WebEnginePane(parent);
}
}
