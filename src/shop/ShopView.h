// What the shop operations read and change on the main window, so that they
// run without widgets: the recipient box (检测前地址_编辑框), the fetch button
// (订单获取_按扭1), the shop name label (店铺名称_标签), the message box and
// the progress of a running import with its stop control. Texts are GBK.
#pragma once

#include <string>
#include <string_view>

#include "shop/ImportProgress.h"

namespace tovanu {

class ShopView {
public:
    virtual ~ShopView() = default;

    virtual std::string RecipientText() const = 0;
    // Adds `text` at the end of the recipient box.
    virtual void AppendRecipientText(std::string_view text) = 0;
    virtual void SetFetchEnabled(bool enabled) = 0;
    // The label's caption; non-empty means a shop is logged in.
    virtual std::string ShopName() const = 0;
    virtual void SetShopName(std::string_view name) = 0;
    // A message box with the caption "信息：" and one OK button.
    virtual void ShowMessage(std::string_view text) = 0;

    // The running import's progress, after each of its requests and before
    // each page's query; the first call of an import shows the display. A
    // view without one shows nothing.
    virtual void ShowImportProgress(const ImportProgress& /*progress*/) {}
    // True once the seller asked the running import to stop; read before
    // each request, so the request under way still completes.
    virtual bool ImportStopRequested() { return false; }
    // The import ended; its final message follows.
    virtual void HideImportProgress() {}
};

}  // namespace tovanu
