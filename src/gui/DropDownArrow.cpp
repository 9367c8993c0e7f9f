/*
 * Paints the style's down arrow into a transparent pixmap once; a later resize of the label does
 * not redraw it.
 */
#include "gui/DropDownArrow.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace tovanu {

void ShowDropDownArrow(QLabel* label) {
    const qreal ratio = label->devicePixelRatioF();
    // Sized in device pixels: a 20x20 label at ratio 1.5 gets a 30x30 pixmap.
    QPixmap arrow(label->size() * ratio);
    arrow.setDevicePixelRatio(ratio);
    arrow.fill(Qt::transparent);
    {
        // Scoped so that painting ends before the label takes the pixmap.
        QPainter painter(&arrow);
        QStyleOption option;
        option.initFrom(label);
        option.rect = QRect(QPoint(0, 0), label->size());
        option.state |= QStyle::State_Enabled;
        label->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, label);
    }
    label->setText({});
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(arrow);
    label->setCursor(Qt::PointingHandCursor);
}

}  // namespace tovanu
