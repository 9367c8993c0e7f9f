// The shop operations' view of MainWindow: the recipient box, the fetch
// button, the shop name label and the message box.
#pragma once

#include "gui/MainWindow.h"
#include "shop/ShopView.h"

namespace tovanu {

class MainWindowShopView : public ShopView {
public:
    explicit MainWindowShopView(const MainWindowControls& controls) : c_(controls) {}

    std::string RecipientText() const override;
    void AppendRecipientText(std::string_view text) override;
    void SetFetchEnabled(bool enabled) override;
    std::string ShopName() const override;
    void SetShopName(std::string_view name) override;
    void ShowMessage(std::string_view text) override;

private:
    const MainWindowControls& c_;
};

}  // namespace tovanu
