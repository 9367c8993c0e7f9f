/*
 * Carries text between the shop operations, which work in GBK, and the main window's Qt widgets,
 * and drives the import's progress panel. Successive ShowImportProgress calls count as one import
 * until HideImportProgress ends it.
 */
#include "app/MainWindowShopView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>

#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "shop/ui/ImportProgressPanel.h"

namespace tovanu {

std::string MainWindowShopView::RecipientText() const {
    return ToGbkLines(c_.addressBox->toPlainText());
}

void MainWindowShopView::AppendRecipientText(std::string_view text) {
    // A cursor of its own puts the text at the end, wherever the seller's caret stands.
    QTextCursor cursor(c_.addressBox->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(FromGbkLines(text));
}

void MainWindowShopView::SetFetchEnabled(bool enabled) {
    c_.fetchOrdersButton->setEnabled(enabled);
}

std::string MainWindowShopView::ShopName() const {
    return ToGbk(c_.shopName->text());
}

void MainWindowShopView::SetShopName(std::string_view name) {
    c_.shopName->setText(FromGbk(name));
}

void MainWindowShopView::ShowMessage(std::string_view text) {
    Notify(text);
}

void MainWindowShopView::ShowImportProgress(const ImportProgress& progress) {
    // The QPointer turns null if the panel has been deleted, and a new one is then made.
    if (!panel_) panel_ = new ImportProgressPanel(c_.tabs->window());
    panel_->SetText(FromGbk(ImportProgressText(progress)));
    if (importRunning_) return;
    // The first report of an import shows the panel; once the seller closed
    // it, it stays closed until the next import.
    importRunning_ = true;
    panel_->Begin(panel_->Label()->text());
}

bool MainWindowShopView::ImportStopRequested() {
    // Without a panel no stop can have been requested.
    return panel_ && panel_->StopRequested();
}

void MainWindowShopView::HideImportProgress() {
    importRunning_ = false;
    if (panel_) panel_->End();
}

}  // namespace tovanu
