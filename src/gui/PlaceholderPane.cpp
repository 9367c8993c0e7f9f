/*
 * Stands in for a browser with a centred notice. Callers that wait for a result still get their
 * callback, with an empty one.
 */
#include "gui/PlaceholderPane.h"

#include <QTimer>

namespace tovanu {

QString PlaceholderPane::DamagedEngineNotice() {
    return QStringLiteral(
        "浏览器组件 node.dll 缺失或无法加载，网页功能暂不可用。\n"
        "请关闭程序，删除程序目录下的 node.dll 后重新打开。");
}

QString PlaceholderPane::UnwritableDirectoryNotice() {
    return QStringLiteral(
        "程序目录无法写入，浏览器组件 node.dll 无法释放，网页功能暂不可用。\n"
        "请把程序放到可以写入的目录后重新打开。");
}

PlaceholderPane::PlaceholderPane(QWidget* parent, const QString& notice) : QLabel(parent) {
    setText(notice.isEmpty() ? DamagedEngineNotice() : notice);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

void PlaceholderPane::RunScript(const std::string&, std::function<void(std::string)> done) {
    if (!done) return;
    // Queued on the event loop, so `done` never runs inside this call; with the pane as context,
    // it is dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [done = std::move(done)] { done({}); });
}

void PlaceholderPane::PostFromPage(const std::string&, const BrowserHeaders&, const std::string&,
                                   std::function<void(int, std::string)> done) {
    if (!done) return;
    QTimer::singleShot(0, this, [done = std::move(done)] { done(0, {}); });
}

}  // namespace tovanu
