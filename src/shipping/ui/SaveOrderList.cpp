#include "shipping/ui/SaveOrderList.h"

#include <filesystem>
#include <string>

#include "data/Charset.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"

namespace tovanu {

bool SaveOrderList(const QString& path, const OrderListTable& table) {
    const OrderListExportResult result =
        ExportOrderList(std::filesystem::path(path.toStdU16String()), table);
    if (!result.Written()) {
        Notify(charset::Gbk("导出失败：") + ToGbk(path) + charset::Gbk("（") + result.failure +
               charset::Gbk("）"));
    } else if (result.cutCells > 0) {
        Notify(charset::Gbk("导出完成：") + ToGbk(path) + charset::Gbk("（") +
               std::to_string(result.cutCells) + charset::Gbk("个单元格过长，已截断）"));
    } else {
        Notify(charset::Gbk("导出完成：") + ToGbk(path));
    }
    return result.Written();
}

}  // namespace tovanu
