// The one way into the batch-shipping window, from the main window's button
// and after a successful order.
#pragma once

#include <QString>

#include "shipping/ui/BatchShippingWindow.h"

class QWidget;

namespace tovanu {

// Opens the window modally for the shop `shopName` (the main window's shop
// label): "请先登陆店铺。" without a shop login, "请先登陆" without a member
// login (the shop check first), and no window then; nor after "停止" on the
// panel of the window's first query ("已停止打开批量发货"). With a run directory,
// the window writes its reports below it;
// `renewShopLogin` lets it ask for a new shop login; `autoShipping` is the
// program's 自动发货 the window shows and controls.
void OpenBatchShipping(const QString& shopName, MemberApi& memberApi,
                       BatchShippingWindow::ConsignFunction consign, QWidget* parent,
                       ShipmentJournal* journal = nullptr,
                       const std::filesystem::path& runDirectory = {},
                       BatchShippingWindow::RenewShopLogin renewShopLogin = {},
                       AutoShippingControl* autoShipping = nullptr);

}  // namespace tovanu
