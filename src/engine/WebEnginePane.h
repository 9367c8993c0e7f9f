// The browser pane over Qt WebEngine.
//
// The page and its profile are made at the first use, with the storage
// directory set by then. The profile keeps the list of its cookies (HttpOnly
// ones included), so the cookie text of the current page is answered at once. A POST from the page
// runs as an XMLHttpRequest in an isolated script world and reports back through a console message
// tagged with a per-pane random key that page scripts cannot see. While a page
// loads, and when it failed, a Chinese notice lies over the top of the page.
#pragma once

#include <QStringList>
#include <QWidget>
#include <map>

#include "gui/BrowserPane.h"

class QLabel;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineView;

namespace tovanu::engine {

class EnginePage;
class SharedProfile;

class WebEnginePane : public QWidget, public BrowserPane {
    Q_OBJECT

public:
    explicit WebEnginePane(QWidget* parent = nullptr);
    ~WebEnginePane() override;

    QWidget* Widget() override { return this; }
    bool HasEngine() const override { return true; }
    void SetEvents(BrowserPaneEvents events) override { events_ = std::move(events); }
    void Navigate(const std::string& url) override;
    std::string CurrentUrl() const override;
    void SetLocalStorageDirectory(const std::filesystem::path& directory) override;
    void SetCookieJarDirectory(const std::filesystem::path& directory) override;
    void ClearCookies() override;
    std::string CookieText() const override;
    std::string CookieTextFor(const std::string& url) const override;
    void RunScript(const std::string& script, std::function<void(std::string)> done) override;
    std::string RunScriptAndWait(const std::string& script, int timeoutMs) override;
    void PostFromPage(const std::string& url, const BrowserHeaders& headers,
                      const std::string& body,
                      std::function<void(int status, std::string response)> done) override;

private:
    using PostDone = std::function<void(int status, std::string response)>;

    // The directory the profile should keep its storage in: the cookie jar's
    // when set (the engine keeps cookies and local storage together), else
    // the local storage's, else none (memory).
    QString WantedStoragePath() const;
    EnginePage* Page();
    void AttachPage();
    void DetachPage();
    void SwitchStorageLater();
    void OnDownloadRequested(QWebEngineDownloadRequest* download);
    void OnConsoleMessage(const QString& message);
    void OnLoadingChanged(const QWebEngineLoadingInfo& loading);
    void ShowNotice(const QString& text);
    void PlaceNotice();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineView* view_;
    QLabel* notice_;  // "loading" or "failed" over the top of the page
    EnginePage* page_ = nullptr;
    SharedProfile* profile_ = nullptr;
    QString localStorageDirectory_;
    QString cookieJarDirectory_;
    bool switchPending_ = false;
    QMetaObject::Connection downloads_;
    BrowserPaneEvents events_;
    QString postTag_;
    quint64 nextPostId_ = 1;
    std::map<quint64, PostDone> posts_;
    bool loading_ = false;
    QStringList waitingPosts_;
};

}  // namespace tovanu::engine
