/*
 * Mirrors a drop-down's current text into its tooltip.
 */
#include "gui/ChoiceToolTip.h"

#include <QComboBox>

namespace tovanu {

void ShowChoiceInToolTip(QComboBox* box) {
    QObject::connect(box, &QComboBox::currentTextChanged, box,
                     [box](const QString& text) { box->setToolTip(text); });
    // The signal reports only later changes, not the present choice.
    box->setToolTip(box->currentText());
}

}  // namespace tovanu
