// The shop login window: a captionless window whose only control is the
// browser 店铺添加web. It opens at the logistics host's tools page; after
// every finished page load the shop login procedure looks for the seller's
// name and captures the two cookie texts.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <memory>

#include "gui/BrowserPane.h"
#include "shop/ShopLogin.h"
#include "shop/ShopLoginBrowser.h"

namespace tovanu {

class ShopLoginWindow : public QDialog {
    Q_OBJECT

public:
    using PaneFactory = std::function<BrowserPane*(QWidget* parent)>;

    // `storage`: where the window's browser keeps cookies and local storage,
    // so a seller still logged in is recognised at the next opening.
    ShopLoginWindow(ShopLogin& login, const PaneFactory& makePane,
                    const std::filesystem::path& storage, QWidget* parent = nullptr);
    ~ShopLoginWindow() override;

    BrowserPane& Pane() { return *pane_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Browser;
    void OnPageLoaded();

    ShopLogin& login_;
    BrowserPane* pane_ = nullptr;
    std::unique_ptr<Browser> browser_;
    static constexpr qint64 kReadTimeoutMs = 20000;
    bool running_ = false;
    QElapsedTimer runningFor_;
    bool again_ = false;
};

}  // namespace tovanu
