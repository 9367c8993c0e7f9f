// What the program asks of an embedded browser.
//
// The implementation lives in the plugin library node.dll (over Qt WebEngine)
// and is reached only through this interface; when the plugin is missing or
// cannot be loaded a placeholder pane stands in. A pane is a QWidget owned by
// its Qt parent: Widget() is the pane itself, deleted with its parent.
//
// Texts (addresses, scripts, results, headers, cookie text) are UTF-8; the
// caller converts them to and from GBK.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace tovanu {

// Raised with every change to this interface; the loader refuses a node.dll
// built for another value.
inline constexpr int kBrowserPaneAbiVersion = 2;

struct BrowserPaneEvents {
    // A navigation of the pane (or one of its frames) begins. The load goes
    // on as it is.
    std::function<void(const std::string& url)> urlLoadBegins;
    // A page load finished, successfully or not.
    std::function<void(const std::string& url, bool ok)> loadFinished;
    // The page asked to download `url`. The pane does not download it itself.
    std::function<void(const std::string& url)> downloadRequested;
};

using BrowserHeaders = std::vector<std::pair<std::string, std::string>>;

class BrowserPane {
public:
    virtual ~BrowserPane() = default;

    virtual QWidget* Widget() = 0;
    // False for the placeholder shown when the engine is not available.
    virtual bool HasEngine() const = 0;
    virtual void SetEvents(BrowserPaneEvents events) = 0;

    virtual void Navigate(const std::string& url) = 0;
    virtual std::string CurrentUrl() const = 0;

    // Where the pane keeps its local storage and its cookies. Set them before
    // the first navigation; a later change takes effect with a fresh page.
    virtual void SetLocalStorageDirectory(const std::filesystem::path& directory) = 0;
    virtual void SetCookieJarDirectory(const std::filesystem::path& directory) = 0;

    virtual void ClearCookies() = 0;
    // The cookies that the current page's address would be sent, HttpOnly
    // ones included, as name=value pairs joined by "; ".
    virtual std::string CookieText() const = 0;
    // The cookies the pane would send to `url` (domain, path and Secure
    // rules as the browser applies them), in the same form.
    virtual std::string CookieTextFor(const std::string& url) const = 0;

    // Runs `script` in the current page and passes its result as text (empty
    // when it has none or fails).
    virtual void RunScript(const std::string& script, std::function<void(std::string)> done) = 0;
    // The same, waiting for the result while pending events run; empty after
    // `timeoutMs` without a result.
    virtual std::string RunScriptAndWait(const std::string& script, int timeoutMs) = 0;

    // Sends a POST from inside the current page, with its origin and the
    // pane's cookies. Headers that a page may not set (Cookie, User-Agent and
    // the like) are left to the engine. `done` runs later on the GUI thread
    // with the HTTP status (0 when the request failed) and the response text.
    virtual void PostFromPage(const std::string& url, const BrowserHeaders& headers,
                              const std::string& body,
                              std::function<void(int status, std::string response)> done) = 0;
};

}  // namespace tovanu
