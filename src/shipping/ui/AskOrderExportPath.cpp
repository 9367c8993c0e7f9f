#include "shipping/ui/AskOrderExportPath.h"

#include <QFileDialog>
#include <QStringList>

#include "gui/SaveDialogs.h"

namespace tovanu {

QString OrderExportPathFor(const QString& typed, const QString& chosenFilter) {
    if (typed.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
        typed.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        return typed;
    }
    return typed + (chosenFilter.contains(QStringLiteral("*.csv")) ? QStringLiteral(".csv")
                                                                   : QStringLiteral(".xlsx"));
}

QString AskOrderExportPath(QWidget* parent, const QString& proposedName) {
    QFileDialog dialog(parent, QStringLiteral("导出"));
    dialog.setObjectName(QStringLiteral("批量发货_导出框"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{QStringLiteral("Excel 工作簿(*.xlsx)"),
                              QStringLiteral("CSV 文件(*.csv)")};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    PrepareSaveDialog(dialog, proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    RememberSaveFolder(dialog.selectedFiles().front());
    return OrderExportPathFor(dialog.selectedFiles().front(), dialog.selectedNameFilter());
}

}  // namespace tovanu
