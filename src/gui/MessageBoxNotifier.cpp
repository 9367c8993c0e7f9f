/*
 * Shows GBK texts, converted to Qt text, in application-modal boxes without a parent. Both calls
 * block in exec(), so the caller goes on only after the user has answered.
 */
#include "gui/MessageBoxNotifier.h"

#include <QMessageBox>
#include <QPushButton>

#include "gui/QtText.h"

namespace tovanu {

void MessageBoxNotifier::Show(std::string_view gbkText) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), FromGbk(gbkText),
                    QMessageBox::Ok, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool MessageBoxNotifier::Ask(std::string_view gbkText) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("信息："), FromGbk(gbkText),
                    QMessageBox::Yes | QMessageBox::No, nullptr);
    // Only the captions change; exec() still reports the standard Yes or No.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    // Escape counts as No here, the one button with a rejecting role.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace tovanu
