/*
 * Shows a page shifted up by designTop_, so the viewport clips its top rows, and refits the page
 * and the fill widget on every resize.
 */
#include "gui/PageViewport.h"

#include <algorithm>

namespace tovanu {

PageViewport::PageViewport(QWidget* page, int designTop, QWidget* parent)
    : QWidget(parent), page_(page), designTop_(designTop) {
    page_->setParent(this);
    Fit();
}

void PageViewport::FillToBottom(QWidget* widget) {
    fill_ = widget;  // sized from the next resize on; it keeps its design size till then
}

int PageViewport::HeightToBottom(const QWidget* widget) const {
    // With designTop_ 30, a widget at page row 100 in a viewport 400 high gets 400 - 70 = 330.
    const int top = widget->mapTo(page_, QPoint(0, 0)).y() - designTop_;
    return std::max(height() - top, 0);
}

void PageViewport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Fit();
    if (fill_) fill_->resize(fill_->width(), HeightToBottom(fill_));
}

void PageViewport::Fit() {
    // The extra designTop_ of height makes the shifted page still end at the viewport's bottom.
    page_->setGeometry(0, -designTop_, width(), height() + designTop_);
}

}  // namespace tovanu
