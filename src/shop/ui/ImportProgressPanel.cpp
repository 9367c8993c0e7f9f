/*
 * Sets up the shared stop panel for the order import: its captions, the object names of its label
 * and button, and its text.
 */
#include "shop/ui/ImportProgressPanel.h"

#include <QLabel>
#include <QPushButton>

namespace tovanu {

ImportProgressPanel::ImportProgressPanel(QWidget* parent)
    : StopPanel(parent, QStringLiteral("订单获取进度"), QStringLiteral("订单获取")) {
    Label()->setObjectName(QStringLiteral("订单获取_进度_标签"));
    StopButton()->setObjectName(QStringLiteral("订单获取_停止_按扭"));
}

void ImportProgressPanel::SetText(const QString& text) {
    Label()->setText(text);
}

}  // namespace tovanu
