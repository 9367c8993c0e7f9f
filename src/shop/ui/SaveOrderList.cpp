#include "shop/ui/SaveOrderList.h"

#include <filesystem>
#include <string>

#include "data/Charset.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "workspace/FileWrite.h"

namespace tovanu {

bool SaveOrderList(const QString& path, const OrderListTable& table) {
    const std::filesystem::path file(path.toStdU16String());
    std::string error;
    const bool written = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
                             ? WriteFileWhole(file, OrderListCsv(table), &error)
                             : WriteOrderListXlsx(file, table, &error);
    if (written) {
        Notify(charset::Gbk("导出完成：") + ToGbk(path));
    } else {
        Notify(charset::Gbk("导出失败：") + ToGbk(path) + " (" + error + ")");
    }
    return written;
}

}  // namespace tovanu
