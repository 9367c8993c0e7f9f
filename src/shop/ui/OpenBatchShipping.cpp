#include "shop/ui/OpenBatchShipping.h"

#include "data/Charset.h"
#include "gui/Notifier.h"

namespace tovanu {

void OpenBatchShipping(const QString& shopName, MemberApi& memberApi,
                       BatchShippingWindow::ConsignFunction consign, QWidget* parent,
                       ShipmentJournal* journal) {
    if (shopName.isEmpty()) {
        Notify(charset::Gbk("请先登陆店铺。"));
        return;
    }
    if (memberApi.GetLevel().empty()) {
        Notify(charset::Gbk("请先登陆"));
        return;
    }
    BatchShippingWindow window(memberApi, std::move(consign), parent, journal);
    window.exec();
}

}  // namespace tovanu
