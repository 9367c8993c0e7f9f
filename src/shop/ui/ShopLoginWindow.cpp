#include "shop/ui/ShopLoginWindow.h"

#include <QPointer>
#include <QResizeEvent>
#include <utility>

#include "data/Charset.h"

namespace tovanu {

// The login procedure's view of the window's browser. The pane speaks
// UTF-8; the cookie text goes on as GBK.
class ShopLoginWindow::Browser : public ShopLoginBrowser {
public:
    explicit Browser(BrowserPane& pane) : pane_(pane) {}
    // The page's HTML as read right after its load finished.
    std::string PageHtmlUtf8() override { return html; }
    std::string CurrentUrl() override { return pane_.CurrentUrl(); }
    std::string CookieText() override { return charset::Utf8ToGbk(pane_.CookieText()); }
    void Navigate(const std::string& url) override { pane_.Navigate(url); }

    std::string html;

private:
    BrowserPane& pane_;
};

ShopLoginWindow::ShopLoginWindow(ShopLogin& login, const PaneFactory& makePane,
                                 const std::filesystem::path& storage, QWidget* parent)
    : QDialog(parent), login_(login) {
    setObjectName(QStringLiteral("ShopLoginWindow"));
    setWindowTitle(QStringLiteral("店铺登陆"));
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

    login_.Begin();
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
    // The page's HTML comes back later from the engine; the procedure runs
    // then, one load after the other.
    // A read the engine never answered (its page gone) does not block the
    // loads after it for long.
    if (running_ && runningFor_.elapsed() < kReadTimeoutMs) {
        again_ = true;
        return;
    }
    running_ = true;
    runningFor_.start();
    QPointer<ShopLoginWindow> self(this);
    pane_->RunScript("document.documentElement.outerHTML", [self](std::string html) {
        if (!self) return;
        self->browser_->html = std::move(html);
        self->login_.OnPageLoaded(*self->browser_);
        if (!self) return;
        self->running_ = false;
        if (std::exchange(self->again_, false)) self->OnPageLoaded();
    });
}

}  // namespace tovanu
