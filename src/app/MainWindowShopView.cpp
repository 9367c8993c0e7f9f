#include "app/MainWindowShopView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "data/Text.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"

namespace tovanu {

std::string MainWindowShopView::RecipientText() const {
    // The edit box separates lines by LF; recipient text by CR LF.
    return text::ReplaceAll(ToGbk(c_.addressBox->toPlainText()), "\n", "\r\n");
}

void MainWindowShopView::AppendRecipientText(std::string_view text) {
    QTextCursor cursor(c_.addressBox->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(FromGbk(text::ReplaceAll(text, "\r\n", "\n")));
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
