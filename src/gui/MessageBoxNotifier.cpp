#include "gui/MessageBoxNotifier.h"

#include <QMessageBox>
#include <QPushButton>
#include <fstream>

#include "gui/QtText.h"

namespace tovanu {

void MessageBoxNotifier::Log(std::string_view kind, std::string_view gbkText) const {
    if (logFile_.empty()) return;
    std::ofstream out(logFile_, std::ios::binary | std::ios::app);
    out << kind << gbkText << '\n' << std::flush;
}

void MessageBoxNotifier::Show(std::string_view gbkText) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), FromGbk(gbkText),
                    QMessageBox::Ok, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    Log("show: ", gbkText);
    box.exec();
}

bool MessageBoxNotifier::Ask(std::string_view gbkText) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("信息："), FromGbk(gbkText),
                    QMessageBox::Yes | QMessageBox::No, nullptr);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    Log("ask: ", gbkText);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace tovanu
