#include "shipping/ui/BatchShippingControls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "gui/DropDownArrow.h"
#include "gui/FittedColumns.h"
#include "shipping/ConsignmentSchedule.h"
#include "shipping/ui/BatchOrderModel.h"
#include "shipping/ui/OutcomeFilterBar.h"

namespace tovanu {

namespace {

template <typename T>
T* Make(QWidget* parent, const char* name, int x, int y, int width, int height) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int width,
                  int height) {
    auto* label = Make<QLabel>(parent, name, x, y, width, height);
    label->setText(QString::fromUtf8(text));
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int x, int y) {
    auto* button = Make<QPushButton>(parent, name, x, y, 80, 32);
    button->setText(QString::fromUtf8(text));
    return button;
}

QDateTimeEdit* MakePicker(QWidget* parent, const char* name, const char* format, int x, int y,
                          int width) {
    auto* picker = Make<QDateTimeEdit>(parent, name, x, y, width, 24);
    picker->setDisplayFormat(QString::fromUtf8(format));
    picker->setDateTime(QDateTime::currentDateTime());
    return picker;
}

// The query panel's pickers and buttons, the list and its menu.
void BuildQuery(BatchShippingControls& c, QDialog* window) {
    c.queryGroup = Make<QGroupBox>(window, "批量发货_订单查询_分组框", 5, 6, 915, 102);
    c.queryGroup->setTitle(QStringLiteral("已下礼品订单查询"));
    c.queryPanel = Make<QFrame>(c.queryGroup, "外形框_时间选择_背板", 8, 24, 707, 70);
    QWidget* panel = c.queryPanel;

    MakeLabel(panel, "标签4", "开始时间：", 8, 8, 72, 24);
    c.startDate = MakePicker(panel, "日期框_开始日期", "  yyyy-MM-dd", 80, 9, 120);
    c.startCalendarButton = MakeLabel(panel, "图片框_开始日期", "q", 177, 10, 22, 22);
    c.startHour = MakePicker(panel, "日期框_开始日期_时钟", " HH", 208, 9, 48);
    MakeLabel(panel, "标签_分号1", "：", 254, 8, 10, 24);
    c.startMinute = MakePicker(panel, "日期框_开始日期_分钟", " mm", 269, 8, 48);
    MakeLabel(panel, "标签3", "结束时间：", 324, 8, 72, 24);
    c.endDate = MakePicker(panel, "日期框_结束日期", "  yyyy-MM-dd", 396, 8, 120);
    c.endHour = MakePicker(panel, "日期框_结束日期_时钟", " HH", 524, 8, 48);
    MakeLabel(panel, "标签_分号2", "：", 572, 7, 10, 24);
    c.endMinute = MakePicker(panel, "日期框_结束日期_分钟", " mm", 585, 7, 48);
    MakeLabel(panel, "标签5", "订单编号:", 5, 37, 75, 22);
    c.orderNumberBox = Make<QLineEdit>(panel, "批量发货_订单号_编辑框", 79, 38, 268, 24);
    c.queryButton = MakeButton(panel, "批量发货_订单查询_按扭", "查询", 355, 33);
    c.latestButton = MakeButton(panel, "批量发货_最后订单_按扭", "最后订单", 442, 34);
    c.shipButton = MakeButton(panel, "批量发货_开始发货_按扭", "开始发货", 531, 34);
    c.retryButton = MakeButton(panel, "批量发货_重试失败_按扭", "重试失败", 618, 34);
    c.exportButton = MakeButton(c.queryGroup, "批量发货_导出_按扭", "导出", 723, 58);
    c.recordsButton = MakeButton(c.queryGroup, "批量发货_发货记录_按扭", "发货记录", 810, 58);
    c.recordsButton->setEnabled(false);
    c.endCalendarButton = MakeLabel(window, "图片框_结束日期", "q", 507, 39, 22, 22);
    c.startDate->setCalendarPopup(true);
    c.endDate->setCalendarPopup(true);
    // The picture boxes lie over the date pickers' arrows.
    ShowDropDownArrow(c.startCalendarButton);
    ShowDropDownArrow(c.endCalendarButton);
    c.startCalendarButton->raise();
    c.endCalendarButton->raise();

    c.orderList = Make<QTreeView>(window, "批量发货_订单信息_列表框", 6, 138, 914, 286);
    c.orders = new BatchOrderModel(c.orderList);
    c.orderList->setModel(c.orders);
    c.filterBar = new OutcomeFilterBar(window, c.orderList, c.orders);
    c.filterBar->setGeometry(6, 110, 914, 26);
    c.orderList->setRootIsDecorated(false);
    c.orderList->setUniformRowHeights(true);
    c.orderList->setItemsExpandable(false);
    c.orderList->setAllColumnsShowFocus(true);
    c.orderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.orderList->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.orderList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The columns as wide as their texts, the design widths the minimum; the
    // sync column takes the room left. Short of room, the free texts (gift,
    // recipient, result; whole in their tooltips) give first, so that the
    // numbers and times read whole.
    std::vector<int> design;
    std::vector<bool> yields;
    for (int column = 0; column < BatchOrderModel::kColumnCount; ++column) {
        design.push_back(BatchOrderModel::DesignWidth(column));
        yields.push_back(column == 2 || column == 6 || column == BatchOrderModel::kSyncColumn);
    }
    new FittedColumns(
        c.orderList, std::move(design),
        [orders = c.orders](int row, int column) { return orders->CellText(row, column).size(); },
        std::move(yields));
    c.orderList->setContextMenuPolicy(Qt::CustomContextMenu);

    c.menu = new QMenu(window);
    c.menu->setObjectName(QStringLiteral("右键菜单"));
    c.deleteAction = c.menu->addAction(QStringLiteral("从待发货列表中删除选中"));
}

// 自动发货's box and interval, "日报", the status line and "登陆店铺".
void BuildAutoShipping(BatchShippingControls& c, QDialog* window) {
    QWidget* group = c.queryGroup;
    c.autoBox = Make<QCheckBox>(group, "批量发货_自动发货_选择框", 723, 24, 84, 26);
    c.autoBox->setText(QStringLiteral("自动发货"));
    c.intervalBox = Make<QSpinBox>(group, "批量发货_发货间隔_框", 810, 24, 100, 26);
    c.intervalBox->setRange(ConsignmentSchedule::kMinInterval, ConsignmentSchedule::kMaxInterval);
    c.intervalBox->setPrefix(QStringLiteral("每"));
    c.intervalBox->setSuffix(QStringLiteral("分钟"));
    c.intervalBox->setValue(10);
    c.autoBox->setEnabled(false);
    c.intervalBox->setEnabled(false);
    c.reportButton = Make<QPushButton>(c.queryPanel, "批量发货_日报_按扭", 642, 5, 62, 28);
    c.reportButton->setText(QStringLiteral("日报"));
    c.reportButton->setEnabled(false);
    c.autoStatusLabel = new QLabel(window);
    c.autoStatusLabel->setObjectName(QStringLiteral("批量发货_自动发货_状态标签"));
    c.autoStatusLabel->hide();
    c.shopLoginButton = new QPushButton(QStringLiteral("登陆店铺"), window);
    c.shopLoginButton->setObjectName(QStringLiteral("批量发货_登陆店铺_按扭"));
    c.shopLoginButton->hide();
}

}  // namespace

BatchShippingControls BatchShippingControls::Build(QDialog* window) {
    BatchShippingControls c;
    BuildQuery(c, window);
    // Below the list: the loop's progress and its stop button.
    c.progressLabel = new QLabel(window);
    c.progressLabel->setObjectName(QStringLiteral("批量发货_进度_标签"));
    c.stopButton = new QPushButton(QStringLiteral("停止"), window);
    c.stopButton->setObjectName(QStringLiteral("批量发货_停止_按扭"));
    c.stopButton->setEnabled(false);
    BuildAutoShipping(c, window);
    c.startDate->setDateTime(QDateTime::currentDateTime().addDays(-1));
    return c;
}

void BatchShippingControls::Fit(const QSize& size) const {
    queryGroup->resize(size.width(), queryGroup->height());
    filterBar->resize(size.width() - 15, filterBar->height());
    orderList->resize(size.width() - 15, size.height() - 176);
}

void BatchShippingControls::PlaceStrip(const QSize& size, bool statusShown, bool loginShown) const {
    // The list ends 38 pixels above the window's bottom edge.
    const int y = size.height() - 35;
    int right = size.width() - 89;
    stopButton->setGeometry(right, y, 80, 32);
    shopLoginButton->setVisible(loginShown);
    if (loginShown) {
        right -= 88;
        shopLoginButton->setGeometry(right, y, 84, 32);
    }
    const int room = std::max(right - 12, 0);
    if (!statusShown) {
        autoStatusLabel->hide();
        progressLabel->setGeometry(6, y, room, 32);
        return;
    }
    const int half = room / 2;
    progressLabel->setGeometry(6, y, half, 32);
    autoStatusLabel->setGeometry(12 + half, y, std::max(room - half - 6, 0), 32);
    autoStatusLabel->show();
}

QDateTime BatchShippingControls::Start() const {
    return QDateTime(startDate->date(),
                     QTime(startHour->time().hour(), startMinute->time().minute()));
}

QDateTime BatchShippingControls::End() const {
    return QDateTime(endDate->date(), QTime(endHour->time().hour(), endMinute->time().minute()));
}

namespace {

WallMinute MinuteOf(const QDateTime& instant) {
    const QDate date = instant.date();
    const QTime time = instant.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute()};
}

}  // namespace

WallMinute BatchShippingControls::StartMinute() const {
    return MinuteOf(Start());
}

WallMinute BatchShippingControls::EndMinute() const {
    return MinuteOf(End());
}

void BatchShippingControls::SetStart(const WallMinute& start) const {
    const QDateTime at(QDate(start.year, start.month, start.day), QTime(start.hour, start.minute));
    const QSignalBlocker date(startDate), hour(startHour), minute(startMinute);
    for (QDateTimeEdit* picker : {startDate, startHour, startMinute})
        picker->setDateTime(at);
}

void BatchShippingControls::ShowRunning(bool running) const {
    stopButton->setEnabled(running);
    for (QPushButton* button : {shipButton, retryButton, queryButton, latestButton, exportButton})
        button->setEnabled(!running);
    deleteAction->setEnabled(!running);
}

void BatchShippingControls::ShowSchedule(bool on, int interval) const {
    if (autoBox->isChecked() != on) {
        const QSignalBlocker quiet(autoBox);
        autoBox->setChecked(on);
    }
    if (intervalBox->value() != interval) {
        const QSignalBlocker quiet(intervalBox);
        intervalBox->setValue(interval);
    }
}

void BatchShippingControls::OpenCalendar(QDateTimeEdit* picker) {
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxArrow, picker);
    if (!arrow.isValid()) arrow = QRect(picker->width() - 16, 0, 16, picker->height());
    const QPointF at = arrow.center();
    const QPointF global = picker->mapToGlobal(at.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(picker, &press);
}

}  // namespace tovanu
