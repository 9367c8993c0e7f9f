#include "app/Program.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <ctime>
#include <utility>

#include "app/AutopilotTimer.h"
#include "app/MainWindowShopView.h"
#include "autopilot/Autopilot.h"
#include "autopilot/ui/OpenFullAutoWindows.h"
#include "data/Charset.h"
#include "gui/BrowserStorage.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "settings/RememberedLogin.h"
#include "settings/SettingsFiles.h"
#include "shipping/ui/OpenBatchShipping.h"
#include "shop/ShopLogin.h"
#include "shop/ui/ShopLoginWindow.h"

namespace tovanu {

Program::Program(ProcessObjects& objects, std::filesystem::path runDirectory,
                 BrowserPaneFactory makePane, ProgramHooks hooks)
    : objects_(objects), runDirectory_(std::move(runDirectory)), makePane_(std::move(makePane)) {
    objects_.memberApi->SetSiteDomain(objects_.siteDomain);
    window_ = std::make_unique<MainWindow>(runDirectory_, objects_.siteDomain, makePane_);
    MainWindow& window = *window_;

    // The shipment journal: what was ordered and shipped, kept across runs.
    ShipmentJournal::Opening journal = ShipmentJournal::Open(JournalPath(runDirectory_));
    journal_ = std::move(journal.journal);
    objects_.shopClient->SetJournal(journal_.get());
    if (!journal.notice.empty()) {
        QTimer::singleShot(0, window_.get(), [notice = journal.notice] { Notify(notice); });
    }

    WorkspaceContext context{objects_.memberApi.get(), &objects_.giftRecords,
                             &objects_.senderRecords,  objects_.siteDomain,
                             journal_.get(),           true};
    workspace_ = new WorkspacePage(
        window, std::move(context),
        WorkspaceHooks{[this] { OpenBatchShipping(); }, std::move(hooks.askSavePath)});

    shopView_ = std::make_unique<MainWindowShopView>(window.Controls());
    objects_.shopClient->SetView(shopView_.get());
    shopLogin_ = std::make_unique<ShopLogin>(*objects_.shopClient, objects_.shopCookie, *shopView_,
                                             ProfileFile(MainSettingsPath(runDirectory_)));
    MainWindowHandlers& handlers = window.Handlers();
    handlers.shopLogin = [this] { OpenShopLogin(); };
    handlers.fetchOrders = [this] { objects_.shopClient->StartImport(); };
    handlers.batchShipping = [this] { OpenBatchShipping(); };

    // 自动发货: the program's, whichever window is open.
    MemberApi& memberApi = *objects_.memberApi;
    ShopClient& client = *objects_.shopClient;
    std::function<std::int64_t()> now = hooks.now;
    if (!now) now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    autopilot_ = std::make_unique<Autopilot>(Autopilot::Parts{
        std::move(now),
        [&memberApi](const std::string& query) { return memberApi.QueryOrders(query); },
        [&client](const ConsignRequest& request) { return client.ConsignOrder(request); },
        journal_.get(), runDirectory_,
        // The shop login's page procedure makes requests from the browser's
        // events, which a step's wait lets run: no step while it is open.
        [this] { return shopLoginOpen_ || AutopilotTimer::ForegroundBusy(); },
        [this] { QApplication::alert(window_.get()); }, FullAutoParts(), hooks.minuteSeconds});
    autopilotWatch_ = autopilot_->Watch([this] { ShowBackground(); });
    autopilotTimer_ = std::make_unique<AutopilotTimer>(*autopilot_);
    // 全自动设置, and 待处理 from it.
    handlers.fullAutoSettings = [this, now = hooks.now] {
        OpenFullAutoSettings(FullAutoWindowParts{&autopilot_->Full(), objects_.memberApi.get(),
                                                 &objects_.giftRecords, &objects_.senderRecords,
                                                 window_.get(), journal_.get(), now});
    };
    handlers.pauseBackground = [this] { autopilot_->SetHeld(!autopilot_->Held()); };
    // Closing ends 自动发货 and 全自动: asked first. They come back at the next start.
    handlers.closing = [this] {
        if (autopilot_->Full().On()) {
            return Confirm(charset::Gbk("全自动正在进行，关闭后将停止，确定关闭？"));
        }
        return !autopilot_->Schedule().On() ||
               Confirm(charset::Gbk("自动发货正在进行，关闭后将停止，确定关闭？"));
    };
    ShowBackground();
}

Program::~Program() {
    autopilotTimer_.reset();
    if (autopilot_) autopilot_->Unwatch(autopilotWatch_);
    if (objects_.shopClient) {
        objects_.shopClient->SetView(nullptr);
        objects_.shopClient->SetJournal(nullptr);
    }
}

std::filesystem::path Program::JournalPath(const std::filesystem::path& runDirectory) {
    return runDirectory / "config" / "journal.db";
}

FullAuto::Parts Program::FullAutoParts() {
    FullAuto::Parts parts;
    parts.memberApi = objects_.memberApi.get();
    parts.shop = objects_.shopClient.get();
    // One login with the remembered password, when one is remembered.
    parts.relogin = [this] {
        const RememberedLogin login =
            LoadRememberedLogin(ProfileFile(LoginSettingsPath(runDirectory_)));
        if (!login.remember || login.loginName.empty() || login.password.empty()) return false;
        return objects_.memberApi->Login(login.loginName, login.password).GetText("status") == "1";
    };
    // The robots' results come back to the GUI thread as a queued call.
    parts.post = [](std::function<void()> call) {
        QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
    };
    return parts;
}

void Program::OpenShopLogin() {
    // The shop browser keeps its own cookies, apart from the member centre's
    // (a member login clears those), so a seller stays logged in.
    const std::filesystem::path storage =
        BrowserStorageDirectory(runDirectory_ / "cookie" / "shop");
    ShopLoginWindow dialog(*shopLogin_, makePane_, storage, window_.get());
    const bool wasOpen = std::exchange(shopLoginOpen_, true);
    const int before = shopLogin_->Successes();
    dialog.exec();
    shopLoginOpen_ = wasOpen;
    if (shopLogin_->Successes() <= before) return;
    // The journal's entries from here on are this shop's.
    if (journal_) journal_->SetShopName(shopView_->ShopName());
    // A proven login ends the background work's wait for one.
    if (autopilot_) autopilot_->LoginRenewed();
}

void Program::OpenBatchShipping() {
    ShopClient& client = *objects_.shopClient;
    tovanu::OpenBatchShipping(
        window_->Controls().shopName->text(), *objects_.memberApi,
        [&client](const ConsignRequest& request) { return client.ConsignOrder(request); },
        window_.get(), journal_.get(), runDirectory_,
        [this] {
            // Any proven login renews, even one that left the cookies as they were.
            const int before = shopLogin_->Successes();
            OpenShopLogin();
            return shopLogin_->Successes() > before;
        },
        autopilot_.get());
}

void Program::ShowBackground() {
    const MainWindowControls& c = window_->Controls();
    const Autopilot& autopilot = *autopilot_;
    const FullAuto& full = autopilot.Full();
    c.fullAutoStatus->setText(FromGbk(full.StatusText()));
    c.fullAutoStatus->setVisible(full.On());
    c.autoShippingStatus->setText(FromGbk(autopilot.StatusText()));
    std::string notice = full.NoticeText();
    if (!autopilot.NoticeText().empty()) {
        if (!notice.empty()) notice += charset::Gbk("；");
        notice += autopilot.NoticeText();
    }
    c.backgroundNotice->setText(FromGbk(notice));
    c.backgroundNotice->setVisible(!notice.empty());
    c.backgroundPauseButton->setText(autopilot.Held() ? QStringLiteral("继续")
                                                      : QStringLiteral("暂停"));
    c.backgroundPauseButton->setEnabled(autopilot.Schedule().On() || full.On());
}

}  // namespace tovanu
