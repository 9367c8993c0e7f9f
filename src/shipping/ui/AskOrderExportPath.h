// The save dialog of an order list's "导出".
#pragma once

#include <QString>

class QWidget;

namespace tovanu {

// The save dialog "导出" (objectName 批量发货_导出框): filters
// "Excel 工作簿(*.xlsx)" and "CSV 文件(*.csv)", the first one selected.
// Returns the chosen path (see OrderExportPathFor), empty when cancelled.
QString AskOrderExportPath(QWidget* parent, const QString& proposedName);

// The path typed in the dialog with the suffix of the chosen filter
// appended, unless it already ends in ".xlsx" or ".csv".
QString OrderExportPathFor(const QString& typed, const QString& chosenFilter);

}  // namespace tovanu
