// A browser pane that records what the program asks of it.
#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "gui/BrowserPane.h"

namespace tovanu::test {

// Answers every call at once without loading a page or running a script. Tests fill in the fields
// for what the pane should answer and read the others for what it was asked.
class FakeBrowserPane : public QWidget, public BrowserPane {
public:
    explicit FakeBrowserPane(QWidget* parent) : QWidget(parent) {}

    QWidget* Widget() override { return this; }
    bool HasEngine() const override { return true; }
    void SetEvents(BrowserPaneEvents e) override { events = std::move(e); }
    void Navigate(const std::string& url) override {
        calls.push_back("navigate " + url);
        current = url;
    }
    std::string CurrentUrl() const override { return current; }
    void SetLocalStorageDirectory(const std::filesystem::path& directory) override {
        calls.push_back("storage " + directory.string());
    }
    void SetCookieJarDirectory(const std::filesystem::path& directory) override {
        calls.push_back("cookies " + directory.string());
    }
    void ClearCookies() override { calls.push_back("clear"); }
    std::string CookieText() const override { return {}; }
    std::string CookieTextFor(const std::string& url) const override {
        // The whole address must match, so a request made for a different address gets no cookies
        // and the test notices.
        const auto found = cookiesFor.find(url);
        return found == cookiesFor.end() ? std::string() : found->second;
    }
    // The callback is dropped without being called, so code that continues in it goes no further
    // with this pane.
    void RunScript(const std::string&, std::function<void(std::string)>) override {}
    std::string RunScriptAndWait(const std::string&, int) override { return {}; }
    void PostFromPage(const std::string& url, const BrowserHeaders& headers,
                      const std::string& body,
                      std::function<void(int, std::string)> done) override {
        calls.push_back("post " + url);
        postHeaders = headers;
        postBody = body;
        // Nothing is sent: the test plays the page's reply by calling postDone with a status and a
        // body. A second post replaces the headers, body and callback of the first.
        postDone = std::move(done);
    }

    BrowserPaneEvents events;
    std::string current;  // the page shown: the last address navigated to
    std::map<std::string, std::string> cookiesFor;
    BrowserHeaders postHeaders;
    std::string postBody;
    std::function<void(int, std::string)> postDone;
    // One list for all kinds of call, each as a word and its argument, so a test can also check
    // their order.
    std::vector<std::string> calls;
};

}  // namespace tovanu::test
