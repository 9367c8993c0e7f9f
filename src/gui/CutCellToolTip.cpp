#include "gui/CutCellToolTip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace tovanu {

bool CutCellToolTip::IsCut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The hint is the text's width with the margins the cell draws it in.
    return sizeHint(option, index).width() > option.rect.width();
}

bool CutCellToolTip::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip ||
        !index.isValid() || index.data(Qt::ToolTipRole).isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || !IsCut(option, index)) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), text, view->viewport(), view->visualRect(index));
    return true;
}

}  // namespace tovanu
