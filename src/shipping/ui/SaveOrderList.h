// Saving an order list to the file the seller chose, and telling how it went.
#pragma once

#include <QString>

#include "shipping/OrderListExport.h"

namespace tovanu {

// Writes `table` to `path`: CSV when its name ends in ".csv" (any case), else
// an .xlsx workbook, each whole or not at all. Says "导出完成：<path>" (with
// how many cells were cut, when any were) or "导出失败：<path>（<reason>）";
// true when written.
bool SaveOrderList(const QString& path, const OrderListTable& table);

}  // namespace tovanu
