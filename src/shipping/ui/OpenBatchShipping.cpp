#include "shipping/ui/OpenBatchShipping.h"

#include "data/Charset.h"
#include "gui/Notifier.h"

namespace tovanu {

void OpenBatchShipping(const QString& shopName, MemberApi& memberApi,
                       BatchShippingWindow::ConsignFunction consign, QWidget* parent,
                       ShipmentJournal* journal, const std::filesystem::path& runDirectory,
                       BatchShippingWindow::RenewShopLogin renewShopLogin,
                       AutoShippingControl* autoShipping) {
    if (shopName.isEmpty()) {
        Notify(charset::Gbk("请先登陆店铺。"));
        return;
    }
    if (memberApi.GetLevel().empty()) {
        Notify(charset::Gbk("请先登陆"));
        return;
    }
    BatchShippingWindow window(memberApi, std::move(consign), parent, journal);
    if (window.OpeningStopped()) {
        Notify(charset::Gbk("已停止打开批量发货"));
        return;
    }
    if (!runDirectory.empty()) window.SetRunDirectory(runDirectory);
    if (renewShopLogin) window.SetRenewShopLogin(std::move(renewShopLogin));
    if (autoShipping != nullptr) window.AttachAutoShipping(autoShipping);
    window.exec();
}

}  // namespace tovanu
