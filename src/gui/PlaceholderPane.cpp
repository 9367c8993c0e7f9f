#include "gui/PlaceholderPane.h"

#include <QTimer>

namespace tovanu {

PlaceholderPane::PlaceholderPane(QWidget* parent) : QLabel(parent) {
    setText(
        QStringLiteral("浏览器组件 node.dll 缺失或无法加载，网页功能暂不可用。\n"
                       "请关闭程序，删除程序目录下的 node.dll 后重新打开。"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

void PlaceholderPane::RunScript(const std::string&, std::function<void(std::string)> done) {
    if (!done) return;
    QTimer::singleShot(0, this, [done = std::move(done)] { done({}); });
}

void PlaceholderPane::PostFromPage(const std::string&, const BrowserHeaders&, const std::string&,
                                   std::function<void(int, std::string)> done) {
    if (!done) return;
    QTimer::singleShot(0, this, [done = std::move(done)] { done(0, {}); });
}

}  // namespace tovanu
