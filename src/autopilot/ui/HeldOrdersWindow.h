// The window "待处理": the orders 全自动 held for the seller (HeldOrderList),
// newest first, with the recipient line, the reason and when; "手动下单"
// puts the chosen rows' lines into the main window's recipient box
// (检测前地址_编辑框) for the usual road (检测, 购买) and says so; "忽略"
// dismisses the chosen orders for good. The list is read again whenever a
// round of 全自动 ends, and when the seller comes back to the window. Not
// modal.
#pragma once

#include <QDialog>
#include <cstddef>
#include <memory>
#include <vector>

#include "autopilot/HeldOrderList.h"
#include "autopilot/ui/FullAutoWindowParts.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tovanu {

struct HeldOrdersControls {
    QTreeWidget* rowList = nullptr;        // 待处理_列表框
    QPushButton* orderButton = nullptr;    // 待处理_手动下单_按扭 "手动下单"
    QPushButton* dismissButton = nullptr;  // 待处理_忽略_按扭 "忽略"
    QLabel* status = nullptr;              // 待处理_状态_标签
};

class HeldOrdersWindow : public QDialog {
    Q_OBJECT

public:
    explicit HeldOrdersWindow(FullAutoWindowParts parts, QWidget* parent = nullptr);
    ~HeldOrdersWindow() override;

    const HeldOrdersControls& Controls() const { return c_; }

    // Reads the list again, the chosen orders chosen still.
    void Refresh();
    // "手动下单" and "忽略" on the chosen rows.
    void OrderByHand();
    void Dismiss();

    void done(int result) override;

protected:
    // Coming back to the window reads the list again: orders the seller
    // ordered by hand meanwhile are gone from it.
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void RoundChanged();
    std::vector<std::size_t> ChosenRows() const;

    FullAutoWindowParts parts_;
    HeldOrderList list_;
    HeldOrdersControls c_;
    // The watch's handle of this window, emptied when it goes.
    std::shared_ptr<HeldOrdersWindow*> self_ = std::make_shared<HeldOrdersWindow*>(this);
    bool roundRunning_ = false;
};

}  // namespace tovanu
