/*
 * Shortens the text of a closed, non-editable drop-down just before it is painted, working on a
 * copy of the option; everything else goes to the base style unchanged.
 */
#include "gui/ElidedChoiceStyle.h"

#include <QComboBox>
#include <QStyleOptionComboBox>

namespace tovanu {

void ElidedChoiceStyle::Apply(QComboBox* box) {
    auto* style = new ElidedChoiceStyle;
    // setStyle takes no ownership, so the box becomes the parent and deletes the style.
    style->setParent(box);
    box->setStyle(style);
}

void ElidedChoiceStyle::drawControl(ControlElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (element != CE_ComboBoxLabel || box == nullptr || box->editable) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QStyleOptionComboBox shortened(*box);
    const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
    int room = field.width();
    // The icon takes its width plus 4 pixels from the text: a 100-pixel field with a 16-pixel icon
    // leaves 80.
    if (!box->currentIcon.isNull()) room -= box->iconSize.width() + 4;
    shortened.currentText = box->fontMetrics.elidedText(box->currentText, Qt::ElideMiddle, room);
    QProxyStyle::drawControl(element, &shortened, painter, widget);
}

}  // namespace tovanu
