// A tab page that shows the page designed for it from a given design row on.
//
// The pages of MainWindow are designed in the tab control's coordinates, with
// the tab headers in the top rows. Qt already places a page below its tab
// bar, so the viewport shifts the page up by `designTop`: what the design puts
// at that row shows right under the tab bar. A widget set to fill the page
// keeps its top and reaches the viewport's bottom.
#pragma once

#include <QPointer>
#include <QWidget>

namespace tovanu {

class PageViewport : public QWidget {
public:
    // Takes `page` as its child.
    PageViewport(QWidget* page, int designTop, QWidget* parent = nullptr);

    QWidget* Page() const { return page_; }
    int DesignTop() const { return designTop_; }
    // From the next size change of the viewport on, `widget` (inside the
    // page) gets the height that ends at the viewport's bottom; its width is
    // left alone.
    void FillToBottom(QWidget* widget);
    // The height that makes `widget` end at the viewport's bottom.
    int HeightToBottom(const QWidget* widget) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QWidget* page_;
    int designTop_;
    QPointer<QWidget> fill_;
};

}  // namespace tovanu
