// The style of a drop-down narrower than its entries: the closed box shows
// the chosen entry shortened in its middle ("杭州发货点,138…文三路100号,310000"),
// so both its start and its end read, instead of cut off at the right edge.
// The whole entry stays in the tooltip (ShowChoiceInToolTip) and in the
// opened list, which is as wide as its widest entry.
#pragma once

#include <QProxyStyle>

class QComboBox;

namespace tovanu {

class ElidedChoiceStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Gives `box` this style (owned by the box), over the box's own.
    static void Apply(QComboBox* box);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace tovanu
