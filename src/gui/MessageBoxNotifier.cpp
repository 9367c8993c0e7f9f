#include "gui/MessageBoxNotifier.h"

#include <QMessageBox>

#include "gui/QtText.h"

namespace tovanu {

void MessageBoxNotifier::Show(std::string_view gbkText) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), FromGbk(gbkText),
                    QMessageBox::Ok, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace tovanu
