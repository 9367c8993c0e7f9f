// The pane shown in place of a browser when node.dll is missing or cannot be
// loaded: a short Chinese notice of the cause; every browser operation does
// nothing.
#pragma once

#include <QLabel>

#include "gui/BrowserPane.h"

namespace tovanu {

class PlaceholderPane : public QLabel, public BrowserPane {
    Q_OBJECT

public:
    // Shows `notice`, by default the one for an engine file that is there
    // but cannot be used.
    explicit PlaceholderPane(QWidget* parent = nullptr, const QString& notice = {});

    static QString DamagedEngineNotice();
    // The engine could not be restored: the run directory cannot be written.
    static QString UnwritableDirectoryNotice();

    QWidget* Widget() override { return this; }
    bool HasEngine() const override { return false; }
    void SetEvents(BrowserPaneEvents) override {}
    void Navigate(const std::string&) override {}
    std::string CurrentUrl() const override { return {}; }
    void SetLocalStorageDirectory(const std::filesystem::path&) override {}
    void SetCookieJarDirectory(const std::filesystem::path&) override {}
    void ClearCookies() override {}
    std::string CookieText() const override { return {}; }
    std::string CookieTextFor(const std::string&) const override { return {}; }
    void RunScript(const std::string& script, std::function<void(std::string)> done) override;
    std::string RunScriptAndWait(const std::string&, int) override { return {}; }
    // Reports the request as failed (status 0), later, as a real pane would.
    void PostFromPage(const std::string& url, const BrowserHeaders& headers,
                      const std::string& body,
                      std::function<void(int status, std::string response)> done) override;
};

}  // namespace tovanu
