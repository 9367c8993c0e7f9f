#include "app/MainWindowShopView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "gui/Notifier.h"
#include "gui/QtText.h"

namespace tovanu {

std::string MainWindowShopView::RecipientText() const {
    return ToGbkLines(c_.addressBox->toPlainText());
}

void MainWindowShopView::AppendRecipientText(std::string_view text) {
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

}  // namespace tovanu
