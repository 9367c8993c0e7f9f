#include "shop/ui/ImportProgressPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tovanu {

namespace {

// The longest line an import usually shows: a 19-digit order number and
// large counts. The panel is that wide from the start, as a shown panel
// does not always grow with its text.
const QString kWidestLine =
    QStringLiteral("正在获取：第999/999页　新增99999单（刚加入订单3561201987654321016）");

}  // namespace

ImportProgressPanel::ImportProgressPanel(QWidget* parent)
    : StopPanel(parent, QStringLiteral("订单获取进度"), QStringLiteral("订单获取")) {
    Label()->setObjectName(QStringLiteral("订单获取_进度_标签"));
    StopButton()->setObjectName(QStringLiteral("订单获取_停止_按扭"));
    Label()->setMinimumWidth(
        std::max(Label()->minimumWidth(), Label()->fontMetrics().horizontalAdvance(kWidestLine)));
}

void ImportProgressPanel::SetText(const QString& text) {
    // A longer line still is shortened in its middle, keeping both ends;
    // its tooltip holds it whole.
    const int room = Label()->minimumWidth();
    const QFontMetrics metrics = Label()->fontMetrics();
    if (metrics.horizontalAdvance(text) <= room) {
        Label()->setText(text);
        Label()->setToolTip(QString());
        return;
    }
    Label()->setText(metrics.elidedText(text, Qt::ElideMiddle, room));
    Label()->setToolTip(text);
}

}  // namespace tovanu
