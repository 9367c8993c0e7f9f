#include "app/Program.h"

#include <QLabel>

#include "data/Charset.h"
#include "gui/Notifier.h"

namespace tovanu {

bool BatchShippingAllowed(const MainWindowControls& controls, const MemberApi& memberApi) {
    if (controls.shopName->text().isEmpty()) {
        Notify(charset::Gbk("请先登陆店铺。"));
        return false;
    }
    if (memberApi.GetLevel().empty()) {
        Notify(charset::Gbk("请先登陆"));
        return false;
    }
    return true;
}

Program::Program(ProcessObjects& objects, std::filesystem::path runDirectory,
                 const BrowserPaneFactory& makePane, ProgramHooks hooks)
    : objects_(objects) {
    objects_.memberApi->SetSiteDomain(objects_.siteDomain);
    window_ = std::make_unique<MainWindow>(std::move(runDirectory), objects_.siteDomain, makePane);
    MainWindow& window = *window_;
    auto openBatchShipping = [this] {
        // The batch-shipping window itself comes with the shop integration.
        BatchShippingAllowed(window_->Controls(), *objects_.memberApi);
    };
    WorkspaceContext context{objects_.memberApi.get(), &objects_.giftRecords,
                             &objects_.senderRecords, objects_.siteDomain};
    workspace_ = new WorkspacePage(window, std::move(context),
                                   WorkspaceHooks{openBatchShipping, std::move(hooks.askSavePath)});
    window.Handlers().batchShipping = openBatchShipping;
}

Program::~Program() = default;

}  // namespace tovanu
