// A web page that reports navigation requests and console messages.
#pragma once

#include <QWebEnginePage>
#include <functional>

namespace tovanu::engine {

// Passes two virtual hooks of the page on to callbacks, either of which may be left empty.
class EnginePage : public QWebEnginePage {
    Q_OBJECT

public:
    EnginePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    std::function<void(const QUrl&)> onNavigationRequest;
    std::function<void(const QString&)> onConsoleMessage;

protected:
    // Only observes: the callback cannot refuse a request, and requests of subframes are reported
    // too, because the main-frame flag is ignored.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (onNavigationRequest) onNavigationRequest(url);
        return true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (onConsoleMessage) onConsoleMessage(message);
    }
};

}  // namespace tovanu::engine
