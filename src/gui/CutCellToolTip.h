// A list's item delegate that shows a cell's text as its tooltip when the
// cell is too narrow for it (the text drawn shortened), and none otherwise.
// A cell with a tooltip of its own keeps that one.
#pragma once

#include <QStyledItemDelegate>

namespace tovanu {

class CutCellToolTip : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // True when the text of `index` does not fit the cell `option` describes.
    bool IsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace tovanu
