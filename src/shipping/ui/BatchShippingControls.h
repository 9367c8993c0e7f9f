// The controls of the batch-shipping window "淘宝批量发货" at their design
// places (930 x 453), and where they go when the window's size changes.
#pragma once

#include <QDateTime>
#include <QSize>

#include "shipping/WallMinute.h"

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTreeView;

namespace tovanu {

class BatchOrderModel;
class OutcomeFilterBar;

struct BatchShippingControls {
    QGroupBox* queryGroup = nullptr;     // 批量发货_订单查询_分组框
    QFrame* queryPanel = nullptr;        // 外形框_时间选择_背板
    QDateTimeEdit* startDate = nullptr;  // 日期框_开始日期
    QDateTimeEdit* startHour = nullptr;  // 日期框_开始日期_时钟
    QDateTimeEdit* startMinute = nullptr;
    QDateTimeEdit* endDate = nullptr;  // 日期框_结束日期
    QDateTimeEdit* endHour = nullptr;
    QDateTimeEdit* endMinute = nullptr;
    QLabel* startCalendarButton = nullptr;   // 图片框_开始日期
    QLabel* endCalendarButton = nullptr;     // 图片框_结束日期
    QLineEdit* orderNumberBox = nullptr;     // 批量发货_订单号_编辑框
    QPushButton* queryButton = nullptr;      // 批量发货_订单查询_按扭
    QPushButton* latestButton = nullptr;     // 批量发货_最后订单_按扭
    QPushButton* shipButton = nullptr;       // 批量发货_开始发货_按扭
    QPushButton* retryButton = nullptr;      // 重试失败
    QPushButton* exportButton = nullptr;     // 批量发货_导出_按扭, right of the panel
    QPushButton* recordsButton = nullptr;    // 批量发货_发货记录_按扭, right of 导出
    OutcomeFilterBar* filterBar = nullptr;   // 批量发货_筛选_背板, above the list
    QTreeView* orderList = nullptr;          // 批量发货_订单信息_列表框
    BatchOrderModel* orders = nullptr;       // its rows
    QMenu* menu = nullptr;                   // 右键菜单
    QAction* deleteAction = nullptr;         // 从待发货列表中删除选中
    QLabel* progressLabel = nullptr;         // 批量发货_进度_标签
    QPushButton* stopButton = nullptr;       // 批量发货_停止_按扭
    QCheckBox* autoBox = nullptr;            // 批量发货_自动发货_选择框 "自动发货"
    QSpinBox* intervalBox = nullptr;         // 批量发货_发货间隔_框 "每10分钟"
    QPushButton* reportButton = nullptr;     // 批量发货_日报_按扭
    QPushButton* shopLoginButton = nullptr;  // 批量发货_登陆店铺_按扭
    QLabel* autoStatusLabel = nullptr;       // 批量发货_自动发货_状态标签

    // Makes the controls in `window`, disabled where they wait for a journal,
    // a schedule or a run; the start a day before now.
    static BatchShippingControls Build(QDialog* window);

    // The query group, the filter bar and the list follow the window's size.
    void Fit(const QSize& size) const;
    // The strip below the list: the progress, "停止" on the right; with the
    // status of 自动发货 shown it takes the right half ("登陆店铺" beside
    // "停止" when shown).
    void PlaceStrip(const QSize& size, bool statusShown, bool loginShown) const;
    // The instants the start and end pickers show (seconds zero).
    QDateTime Start() const;
    QDateTime End() const;
    // The same minutes as the range rule and the query take them.
    WallMinute StartMinute() const;
    WallMinute EndMinute() const;
    // Sets the three start pickers at once, none of them telling of it.
    void SetStart(const WallMinute& start) const;
    // While a run goes: "停止" on, the actions that would change the rows
    // under it (and the export) off; the other way round after it.
    void ShowRunning(bool running) const;
    // The schedule's switch and interval, without telling of it.
    void ShowSchedule(bool on, int interval) const;
    // A press on the picker's drop-down arrow opens its calendar.
    static void OpenCalendar(QDateTimeEdit* picker);
};

}  // namespace tovanu
