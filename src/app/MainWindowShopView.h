// The shop operations' view of MainWindow: the recipient box, the fetch
// button, the shop name label, the message box and the import's progress
// panel (made on first use, owned by the main window).
#pragma once

#include <QPointer>

#include "gui/MainWindow.h"
#include "shop/ShopView.h"

namespace tovanu {

class ImportProgressPanel;

class MainWindowShopView : public ShopView {
public:
    explicit MainWindowShopView(const MainWindowControls& controls) : c_(controls) {}

    std::string RecipientText() const override;
    void AppendRecipientText(std::string_view text) override;
    void SetFetchEnabled(bool enabled) override;
    std::string ShopName() const override;
    void SetShopName(std::string_view name) override;
    void ShowMessage(std::string_view text) override;
    void ShowImportProgress(const ImportProgress& progress) override;
    bool ImportStopRequested() override;
    void HideImportProgress() override;

private:
    const MainWindowControls& c_;
    QPointer<ImportProgressPanel> panel_;
    bool importRunning_ = false;
};

}  // namespace tovanu
