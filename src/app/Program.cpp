#include "app/Program.h"

#include <QLabel>
#include <QTimer>

#include "app/MainWindowShopView.h"
#include "gui/BrowserStorage.h"
#include "gui/Notifier.h"
#include "settings/SettingsFiles.h"
#include "shop/ShopLogin.h"
#include "shop/ui/OpenBatchShipping.h"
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
}

Program::~Program() {
    if (objects_.shopClient) {
        objects_.shopClient->SetView(nullptr);
        objects_.shopClient->SetJournal(nullptr);
    }
}

std::filesystem::path Program::JournalPath(const std::filesystem::path& runDirectory) {
    return runDirectory / "config" / "journal.db";
}

void Program::OpenShopLogin() {
    // The shop browser keeps its own cookies, apart from the member centre's
    // (a member login clears those), so a seller stays logged in.
    const std::filesystem::path storage =
        BrowserStorageDirectory(runDirectory_ / "cookie" / "shop");
    ShopLoginWindow dialog(*shopLogin_, makePane_, storage, window_.get());
    dialog.exec();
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
        });
}

}  // namespace tovanu
