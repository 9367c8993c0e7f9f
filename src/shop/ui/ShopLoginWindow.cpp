#include "shop/ui/ShopLoginWindow.h"

#include <QPointer>
#include <QResizeEvent>

#include "data/Charset.h"

namespace tovanu {

// The login procedure's view of the window's browser. The pane speaks
// UTF-8; the cookie text goes on as GBK.
class ShopLoginWindow::Browser : public ShopLoginBrowser {
public:
    explicit Browser(BrowserPane& pane) : pane_(pane) {}
    std::string PageHtmlUtf8() override {
        return pane_.RunScriptAndWait("document.documentElement.outerHTML", 15000);
    }
    std::string CurrentUrl() override { return pane_.CurrentUrl(); }
    std::string CookieText() override { return charset::Utf8ToGbk(pane_.CookieText()); }
    void Navigate(const std::string& url) override { pane_.Navigate(url); }

private:
    BrowserPane& pane_;
};

ShopLoginWindow::ShopLoginWindow(ShopLogin& login, const PaneFactory& makePane,
                                 const std::filesystem::path& storage, QWidget* parent)
    : QDialog(parent), login_(login) {
    setObjectName(QStringLiteral("ShopLoginWindow"));
    setWindowTitle(QString());
    resize(380, 250);
    pane_ = makePane(this);
    QWidget* widget = pane_->Widget();
    widget->setParent(this);
    widget->setObjectName(QStringLiteral("店铺添加web"));
    widget->setGeometry(0, 0, 376, 224);
    browser_ = std::make_unique<Browser>(*pane_);
    BrowserPaneEvents events;
    events.loadFinished = [this](const std::string&, bool) { OnPageLoaded(); };
    pane_->SetEvents(std::move(events));
    pane_->SetCookieJarDirectory(storage);
    pane_->SetLocalStorageDirectory(storage);

    pane_->Navigate(login_.StartUrl());
    setWindowState(windowState() | Qt::WindowMaximized);
}

ShopLoginWindow::~ShopLoginWindow() {
    // No page event may reach the procedure of a window being destroyed.
    pane_->SetEvents({});
}

void ShopLoginWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    pane_->Widget()->resize(width(), height());
}

void ShopLoginWindow::OnPageLoaded() {
    // Reading the page waits for the engine while events run, so another
    // load may finish meanwhile: it is handled once this one is done.
    if (running_) {
        again_ = true;
        return;
    }
    QPointer<ShopLoginWindow> self(this);
    running_ = true;
    do {
        again_ = false;
        login_.OnPageLoaded(*browser_);
        if (!self) return;
    } while (again_);
    running_ = false;
}

}  // namespace tovanu
