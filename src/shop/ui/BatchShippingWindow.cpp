#include "shop/ui/BatchShippingWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "data/Charset.h"
#include "gui/DropDownArrow.h"
#include "gui/FittedColumns.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "gui/RunningWork.h"
#include "gui/SaveDialogs.h"
#include "gui/StopPanel.h"
#include "member/OrderQuery.h"
#include "shop/ArrivedTrackingNumbers.h"
#include "shop/ConsignmentChoice.h"
#include "shop/ConsignmentRun.h"
#include "shop/DailyReport.h"
#include "shop/GiftOrderList.h"
#include "shop/OrderListExport.h"
#include "shop/OrderListFill.h"
#include "shop/OrderTimeRange.h"
#include "shop/RecordedOutcome.h"
#include "shop/ui/BatchOrderModel.h"
#include "shop/ui/JournalRecordsWindow.h"
#include "shop/ui/OutcomeFilterBar.h"
#include "shop/ui/SaveOrderList.h"

namespace tovanu {

namespace {

constexpr int kDesignWidth = 930;
constexpr int kDesignHeight = 453;

template <typename T>
T* Make(QWidget* parent, const char* name, int x, int y, int width, int height) {
    // The parent owns the widget, so the pointers kept in c_ need no delete.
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

// The pickers' minute, as the range rule and the query take it.
WallMinute WallMinuteOf(const QDateTime& instant) {
    const QDate date = instant.date();
    const QTime time = instant.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute()};
}

// A press and release on the picker's drop-down arrow opens its calendar.
void OpenCalendar(QDateTimeEdit* picker) {
    // A date picker with a calendar popup draws its arrow as a combo box does, so the style is
    // asked for the arrow of a combo box with the picker's own rectangle and state.
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxArrow, picker);
    // A style that gives no arrow rectangle gets the rightmost 16 pixels: x from 104 to 119 in a
    // picker 120 wide.
    if (!arrow.isValid()) arrow = QRect(picker->width() - 16, 0, 16, picker->height());
    const QPointF at = arrow.center();
    const QPointF global = picker->mapToGlobal(at.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(picker, &press);
}

}  // namespace

// The window as a consignment run's view: the run may outlive the window (it
// goes away during a request), so every call first asks whether it is there.
class BatchShippingWindow::RunView : public ConsignmentScheduleView {
public:
    explicit RunView(BatchShippingWindow* window) : window_(window) {}
    void ShowProgress(const std::string& gbkText) override {
        if (window_) window_->c_.progressLabel->setText(FromGbk(gbkText));
    }
    bool ShowOutcome(int row, const ConsignOutcome& outcome) override {
        if (!window_) return false;
        window_->c_.orders->SetOutcome(row, outcome.state, outcome.text);
        return true;
    }
    // False when the window is gone, when a stop was asked for before or during the wait, or when
    // the window went away in it.
    bool Pause(int milliseconds) override { return window_ && window_->Pause(milliseconds); }
    bool Gone() const override { return !window_; }
    void ShowRoundRows(std::vector<BatchOrderRow> rows) override {
        if (window_) window_->c_.orders->SetRows(std::move(rows));
    }
    void AskForAttention() override {
        if (window_) QApplication::alert(window_);
    }

private:
    QPointer<BatchShippingWindow> window_;
};

BatchShippingWindow::BatchShippingWindow(MemberApi& memberApi, ConsignFunction consign,
                                         QWidget* parent, ShipmentJournal* journal)
    : QDialog(parent),
      memberApi_(memberApi),
      consign_(std::move(consign)),
      journal_(journal),
      askExportPath_([this](const QString& name) { return AskOrderExportPath(this, name); }),
      now_([] { return static_cast<std::int64_t>(std::time(nullptr)); }),
      roundView_(std::make_unique<RunView>(this)) {
    setObjectName(QStringLiteral("BatchShippingWindow"));
    setWindowTitle(QStringLiteral("淘宝批量发货"));
    resize(kDesignWidth, kDesignHeight);
    BuildControls();
    c_.recordsButton->setEnabled(journal_ != nullptr);
    BuildProgressStrip();
    BuildAutoShipping();
    InitialiseTimeRange();
    setWindowState(windowState() | Qt::WindowMaximized);
    LoadFirstOrders();
}

BatchShippingWindow::~BatchShippingWindow() {
    // The rounds go on without the window.
    if (autoShipping_ != nullptr) {
        autoShipping_->SetRoundView(nullptr);
        autoShipping_->Unwatch(autoWatch_);
        if (run_ != nullptr) autoShipping_->SetManualRunning(false);
    }
    stopRequested_ = true;
    if (run_ != nullptr) run_->Stop();
    if (work_ != nullptr) work_->Stop();
    if (pauseLoop_ != nullptr) pauseLoop_->quit();
}

void BatchShippingWindow::BuildControls() {
    c_.queryGroup = Make<QGroupBox>(this, "批量发货_订单查询_分组框", 5, 6, 915, 102);
    c_.queryGroup->setTitle(QStringLiteral("已下礼品订单查询"));
    c_.queryPanel = Make<QFrame>(c_.queryGroup, "外形框_时间选择_背板", 8, 24, 707, 70);
    QWidget* panel = c_.queryPanel;

    MakeLabel(panel, "标签4", "开始时间：", 8, 8, 72, 24);
    c_.startDate = MakePicker(panel, "日期框_开始日期", "  yyyy-MM-dd", 80, 9, 120);
    c_.startCalendarButton = MakeLabel(panel, "图片框_开始日期", "q", 177, 10, 22, 22);
    c_.startHour = MakePicker(panel, "日期框_开始日期_时钟", " HH", 208, 9, 48);
    MakeLabel(panel, "标签_分号1", "：", 254, 8, 10, 24);
    c_.startMinute = MakePicker(panel, "日期框_开始日期_分钟", " mm", 269, 8, 48);
    MakeLabel(panel, "标签3", "结束时间：", 324, 8, 72, 24);
    c_.endDate = MakePicker(panel, "日期框_结束日期", "  yyyy-MM-dd", 396, 8, 120);
    c_.endHour = MakePicker(panel, "日期框_结束日期_时钟", " HH", 524, 8, 48);
    MakeLabel(panel, "标签_分号2", "：", 572, 7, 10, 24);
    c_.endMinute = MakePicker(panel, "日期框_结束日期_分钟", " mm", 585, 7, 48);
    MakeLabel(panel, "标签5", "订单编号:", 5, 37, 75, 22);
    c_.orderNumberBox = Make<QLineEdit>(panel, "批量发货_订单号_编辑框", 79, 38, 268, 24);
    c_.queryButton = MakeButton(panel, "批量发货_订单查询_按扭", "查询", 355, 33);
    c_.latestButton = MakeButton(panel, "批量发货_最后订单_按扭", "最后订单", 442, 34);
    c_.shipButton = MakeButton(panel, "批量发货_开始发货_按扭", "开始发货", 531, 34);
    c_.retryButton = MakeButton(panel, "批量发货_重试失败_按扭", "重试失败", 618, 34);
    c_.exportButton = MakeButton(c_.queryGroup, "批量发货_导出_按扭", "导出", 723, 58);
    c_.recordsButton = MakeButton(c_.queryGroup, "批量发货_发货记录_按扭", "发货记录", 810, 58);
    c_.recordsButton->setEnabled(false);
    // A child of the window, unlike its counterpart for the start date, so it is placed in window
    // coordinates. The end picker begins at x = 5 + 8 + 396 = 409 and ends at 529; the label
    // covers 507 to 529, its last 22 pixels.
    c_.endCalendarButton = MakeLabel(this, "图片框_结束日期", "q", 507, 39, 22, 22);
    c_.startDate->setCalendarPopup(true);
    c_.endDate->setCalendarPopup(true);
    // The picture boxes lie over the date pickers' arrows.
    ShowDropDownArrow(c_.startCalendarButton);
    ShowDropDownArrow(c_.endCalendarButton);
    c_.startCalendarButton->raise();
    c_.endCalendarButton->raise();
    // A QLabel has no clicked signal, so the mouse release is caught in eventFilter.
    c_.startCalendarButton->installEventFilter(this);
    c_.endCalendarButton->installEventFilter(this);

    c_.orderList = Make<QTreeView>(this, "批量发货_订单信息_列表框", 6, 138, 914, 286);
    c_.orders = new BatchOrderModel(c_.orderList);
    c_.orderList->setModel(c_.orders);
    c_.filterBar = new OutcomeFilterBar(this, c_.orderList, c_.orders);
    c_.filterBar->setGeometry(6, 110, 914, 26);
    c_.orderList->setRootIsDecorated(false);
    // Lets the view take one row's height for the whole list instead of measuring row by row,
    // which keeps long lists quick.
    c_.orderList->setUniformRowHeights(true);
    c_.orderList->setItemsExpandable(false);
    c_.orderList->setAllColumnsShowFocus(true);
    c_.orderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c_.orderList->setSelectionBehavior(QAbstractItemView::SelectRows);
    c_.orderList->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    // The text length is the GBK byte count: a Chinese character counts two and a digit one, which
    // is close to their relative widths on screen.
    new FittedColumns(
        c_.orderList, std::move(design),
        [orders = c_.orders](int row, int column) { return orders->CellText(row, column).size(); },
        std::move(yields));
    // Mouse events of a scroll area arrive at its viewport, not at the tree view itself.
    c_.orderList->viewport()->installEventFilter(this);
    c_.orderList->setContextMenuPolicy(Qt::CustomContextMenu);

    c_.menu = new QMenu(this);
    c_.menu->setObjectName(QStringLiteral("右键菜单"));
    c_.deleteAction = c_.menu->addAction(QStringLiteral("从待发货列表中删除选中"));

    connect(c_.queryButton, &QPushButton::clicked, this, [this] { Query(); });
    connect(c_.latestButton, &QPushButton::clicked, this, [this] { LoadLatestOrders(); });
    connect(c_.shipButton, &QPushButton::clicked, this, [this] { StartShipping(); });
    connect(c_.retryButton, &QPushButton::clicked, this, [this] { RetryFailed(); });
    connect(c_.exportButton, &QPushButton::clicked, this, [this] { Export(); });
    connect(c_.recordsButton, &QPushButton::clicked, this, [this] { OpenRecords(); });
    connect(c_.deleteAction, &QAction::triggered, this, [this] { DeleteSelectedRows(); });
    connect(c_.orderList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The signal of a scroll area gives the position in viewport coordinates, so the viewport
        // has to map it. popup returns at once and the action's own signal does the rest.
        c_.menu->popup(c_.orderList->viewport()->mapToGlobal(at));
    });
}

// Below the list: the loop's progress and its stop button.
void BatchShippingWindow::BuildProgressStrip() {
    // Neither widget gets a place here; PlaceProgressStrip sets both once the automatic part is
    // built.
    c_.progressLabel = new QLabel(this);
    c_.progressLabel->setObjectName(QStringLiteral("批量发货_进度_标签"));
    c_.stopButton = new QPushButton(QStringLiteral("停止"), this);
    c_.stopButton->setObjectName(QStringLiteral("批量发货_停止_按扭"));
    c_.stopButton->setEnabled(false);
    connect(c_.stopButton, &QPushButton::clicked, this, [this] { StopShipping(); });
}

void BatchShippingWindow::PlaceProgressStrip(const QSize& size) {
    // The list ends 38 pixels above the window's bottom edge. With 自动发货
    // on, its status line takes the strip's right half ("登陆店铺" beside it
    // while a lapsed login holds the rounds).
    if (c_.autoStatusLabel == nullptr) return;  // not built yet
    const int y = size.height() - 35;
    int right = size.width() - 89;
    c_.stopButton->setGeometry(right, y, 80, 32);
    const bool login = renewShopLogin_ && AutoPaused();
    c_.shopLoginButton->setVisible(login);
    if (login) {
        right -= 88;
        c_.shopLoginButton->setGeometry(right, y, 84, 32);
    }
    const int room = std::max(right - 12, 0);
    if (!AutoOn() && !AutoPaused()) {
        c_.autoStatusLabel->hide();
        c_.progressLabel->setGeometry(6, y, room, 32);
        return;
    }
    const int half = room / 2;
    c_.progressLabel->setGeometry(6, y, half, 32);
    c_.autoStatusLabel->setGeometry(12 + half, y, std::max(room - half - 6, 0), 32);
    c_.autoStatusLabel->show();
}

void BatchShippingWindow::BuildAutoShipping() {
    QWidget* group = c_.queryGroup;
    c_.autoBox = Make<QCheckBox>(group, "批量发货_自动发货_选择框", 723, 24, 84, 26);
    c_.autoBox->setText(QStringLiteral("自动发货"));
    c_.intervalBox = Make<QSpinBox>(group, "批量发货_发货间隔_框", 810, 24, 100, 26);
    c_.intervalBox->setRange(ConsignmentSchedule::kMinInterval, ConsignmentSchedule::kMaxInterval);
    c_.intervalBox->setPrefix(QStringLiteral("每"));
    c_.intervalBox->setSuffix(QStringLiteral("分钟"));
    c_.intervalBox->setValue(10);
    c_.autoBox->setEnabled(false);
    c_.intervalBox->setEnabled(false);
    c_.reportButton = Make<QPushButton>(c_.queryPanel, "批量发货_日报_按扭", 642, 5, 62, 28);
    c_.reportButton->setText(QStringLiteral("日报"));
    c_.reportButton->setEnabled(false);
    c_.autoStatusLabel = new QLabel(this);
    c_.autoStatusLabel->setObjectName(QStringLiteral("批量发货_自动发货_状态标签"));
    c_.autoStatusLabel->hide();
    c_.shopLoginButton = new QPushButton(QStringLiteral("登陆店铺"), this);
    c_.shopLoginButton->setObjectName(QStringLiteral("批量发货_登陆店铺_按扭"));
    c_.shopLoginButton->hide();
    connect(c_.autoBox, &QCheckBox::toggled, this, [this](bool on) { SetAutoShipping(on); });
    connect(c_.intervalBox, &QSpinBox::valueChanged, this,
            [this](int value) { SetInterval(value); });
    connect(c_.reportButton, &QPushButton::clicked, this, [this] { WriteReport(); });
    connect(c_.shopLoginButton, &QPushButton::clicked, this, [this] { RenewLogin(); });
    PlaceProgressStrip(size());
}

void BatchShippingWindow::SetRunDirectory(const std::filesystem::path& runDirectory) {
    runDirectory_ = runDirectory;
    c_.reportButton->setEnabled(journal_ != nullptr);
}

void BatchShippingWindow::AttachAutoShipping(AutoShippingControl* control) {
    if (autoShipping_ != nullptr) {
        autoShipping_->SetRoundView(nullptr);
        autoShipping_->Unwatch(autoWatch_);
    }
    autoShipping_ = control;
    c_.autoBox->setEnabled(control != nullptr);
    c_.intervalBox->setEnabled(control != nullptr);
    if (control == nullptr) {
        ShowAutoStatus();
        return;
    }
    control->SetRoundView(roundView_.get());
    autoWatch_ = control->Watch([this] { ShowAutoStatus(); });
    roundShown_ = Schedule().RoundRunning();
    ShowAutoStatus();
}

bool BatchShippingWindow::AutoOn() const {
    return autoShipping_ != nullptr && Schedule().On();
}

bool BatchShippingWindow::AutoPaused() const {
    return autoShipping_ != nullptr && Schedule().Paused();
}

void BatchShippingWindow::SetRenewShopLogin(RenewShopLogin renew) {
    renewShopLogin_ = std::move(renew);
    PlaceProgressStrip(size());
}

void BatchShippingWindow::SetClock(std::function<std::int64_t()> now) {
    now_ = std::move(now);
}

void BatchShippingWindow::SetAutoShipping(bool on) {
    if (autoShipping_ == nullptr) return;
    autoShipping_->SetShippingOn(on);
    ShowAutoStatus();
}

void BatchShippingWindow::SetInterval(int minutes) {
    if (autoShipping_ == nullptr) return;
    autoShipping_->SetInterval(minutes);
    ShowAutoStatus();
}

void BatchShippingWindow::ShowAutoStatus() {
    if (autoShipping_ != nullptr) {
        const ConsignmentSchedule& schedule = Schedule();
        if (c_.autoBox->isChecked() != schedule.On()) {
            const QSignalBlocker quiet(c_.autoBox);
            c_.autoBox->setChecked(schedule.On());
        }
        if (c_.intervalBox->value() != schedule.Interval()) {
            const QSignalBlocker quiet(c_.intervalBox);
            c_.intervalBox->setValue(schedule.Interval());
        }
        // A round ended: its message on the progress strip.
        const bool running = schedule.RoundRunning();
        if (roundShown_ && !running) c_.progressLabel->setText(FromGbk(schedule.RoundMessage()));
        roundShown_ = running;
        c_.autoStatusLabel->setText(FromGbk(schedule.StatusText()));
    } else {
        c_.autoStatusLabel->clear();
    }
    PlaceProgressStrip(size());
}

void BatchShippingWindow::CheckSchedule() {
    if (shipping_ || autoShipping_ == nullptr) return;  // a manual run goes first
    if (autoShipping_->RunDueRound()) c_.progressLabel->setText(FromGbk(Schedule().RoundMessage()));
    ShowAutoStatus();
}

void BatchShippingWindow::RenewLogin() {
    if (!renewShopLogin_ || shipping_) return;
    if (!renewShopLogin_()) return;
    if (autoShipping_ != nullptr) autoShipping_->LoginRenewed();
    ShowAutoStatus();
}

void BatchShippingWindow::WriteReport() {
    if (journal_ == nullptr || runDirectory_.empty()) return;
    // Today's so far; the first round after midnight writes the final one.
    const DailyReportResult written = WriteDailyReportSoFar(*journal_, runDirectory_, now_());
    c_.progressLabel->setText(FromGbk(written.text));
    Notify(written.text);
}

void BatchShippingWindow::InitialiseTimeRange() {
    // Moving the date alone gives a range of one day, since the hour and minute pickers were all
    // created with the current time. The rule is connected afterwards, so it does not act on this
    // step.
    c_.startDate->setDateTime(QDateTime::currentDateTime().addDays(-1));
    for (QDateTimeEdit* picker :
         {c_.startDate, c_.startHour, c_.startMinute, c_.endDate, c_.endHour, c_.endMinute}) {
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this] { ApplyTimeRangeRule(); });
    }
}

QDateTime BatchShippingWindow::StartInstant() const {
    // Each picker holds a full date and time, but just the part it displays is read: the date from
    // one, the hour from the second, the minute from the third. Seconds are therefore 0.
    return QDateTime(c_.startDate->date(),
                     QTime(c_.startHour->time().hour(), c_.startMinute->time().minute()));
}

QDateTime BatchShippingWindow::EndInstant() const {
    return QDateTime(c_.endDate->date(),
                     QTime(c_.endHour->time().hour(), c_.endMinute->time().minute()));
}

void BatchShippingWindow::SetStart(const QDateTime& start) {
    // The three pickers change together; the rule sees only the final instant.
    const QSignalBlocker date(c_.startDate), hour(c_.startHour), minute(c_.startMinute);
    c_.startDate->setDateTime(start);
    c_.startHour->setDateTime(start);
    c_.startMinute->setDateTime(start);
}

void BatchShippingWindow::ApplyTimeRangeRule() {
    const WallMinute start =
        OrderTimeRange::RuleStart(WallMinuteOf(StartInstant()), WallMinuteOf(EndInstant()));
    SetStart(QDateTime(QDate(start.year, start.month, start.day), QTime(start.hour, start.minute)));
}

void BatchShippingWindow::LoadLatestOrders() {
    if (shipping_) return;
    const std::string& query = OrderTimeRange::LatestQuery();
    QPointer<BatchShippingWindow> self(this);
    const JsonDocument reply = memberApi_.QueryOrders(query);
    if (self && FillFromReply(reply)) listQuery_ = query;
}

void BatchShippingWindow::LoadFirstOrders() {
    // The window is not up yet: the wait shows on a panel over its parent,
    // whose "停止" cuts the query off.
    StopPanel panel(parentWidget(), QStringLiteral("批量发货_打开_进度"),
                    QStringLiteral("会员站请求"));
    panel.Begin(QStringLiteral("正在读取会员站的订单…"));
    const std::string& query = OrderTimeRange::LatestQuery();
    const JsonDocument reply = memberApi_.QueryOrders(query);
    openingStopped_ =
        panel.StopRequested() && ReadGiftOrderList(reply).reply == GiftOrderList::Reply::kNoAnswer;
    panel.End();
    if (!openingStopped_ && FillFromReply(reply)) listQuery_ = query;
}

void BatchShippingWindow::Query() {
    if (shipping_) return;
    const std::string query = OrderTimeRange::QueryText(
        ToGbk(c_.orderNumberBox->text()), WallMinuteOf(StartInstant()), WallMinuteOf(EndInstant()));
    QPointer<BatchShippingWindow> self(this);
    const JsonDocument reply = memberApi_.QueryOrders(query);
    if (self && FillFromReply(reply)) listQuery_ = query;
}

bool BatchShippingWindow::FillFromReply(const JsonDocument& reply) {
    OrderListFill fill =
        OrderListFill::From(reply, journal_, static_cast<std::int64_t>(std::time(nullptr)));
    if (!fill.Replaced()) {
        Notify(fill.Notice());
        return false;
    }
    c_.orders->SetRows(std::move(fill.Rows()));
    // The last run's progress belongs to the rows just replaced.
    c_.progressLabel->clear();
    return true;
}

std::vector<bool> BatchShippingWindow::TakeArrivedTrackingNumbers() {
    BatchOrderModel& orders = *c_.orders;
    std::vector<bool> took(static_cast<std::size_t>(orders.rowCount()), false);
    if (!ArrivedTrackingNumbers::AnyWaits(orders.Rows()) || listQuery_.empty()) return took;
    QPointer<BatchShippingWindow> self(this);
    JsonDocument reply;
    {
        // "停止" cuts the request off; other input waits, as during the loop.
        RunningWork work(std::vector<QWidget*>{c_.stopButton}, this, c_.progressLabel);
        work_ = &work;
        reply = memberApi_.QueryOrders(listQuery_);
        if (!self) return {};
        work_ = nullptr;
    }
    GiftOrderList list = ReadGiftOrderList(reply);
    // Stopped, or no answer: the rows stay as they are, and wait on.
    if (stopRequested_ || list.reply != GiftOrderList::Reply::kRows) return took;
    if (journal_) ApplyRecordedOutcomes(list.rows, *journal_, now_());
    for (ArrivedTrackingNumbers::Arrival& arrival :
         ArrivedTrackingNumbers::Match(orders.Rows(), list.rows)) {
        if (arrival.row >= static_cast<int>(took.size())) continue;
        orders.SetCellText(arrival.row, BatchOrderRow::kCourierColumn, std::move(arrival.courier));
        orders.SetCellText(arrival.row, BatchOrderRow::kTrackingColumn,
                           std::move(arrival.tracking));
        orders.SetCellText(arrival.row, BatchOrderRow::kStatusColumn,
                           std::move(arrival.orderStatus));
        orders.SetOutcome(arrival.row, arrival.outcome, std::move(arrival.syncText));
        took[static_cast<std::size_t>(arrival.row)] = true;
    }
    return took;
}

// Switches the controls for a manual run and for a scheduled round. Those that send, replace,
// remove or export rows are off while the stop button is on.
void BatchShippingWindow::SetShipping(bool shipping) {
    shipping_ = shipping;
    c_.stopButton->setEnabled(shipping);
    c_.shipButton->setEnabled(!shipping);
    c_.retryButton->setEnabled(!shipping);
    c_.queryButton->setEnabled(!shipping);
    c_.latestButton->setEnabled(!shipping);
    c_.deleteAction->setEnabled(!shipping);
    c_.exportButton->setEnabled(!shipping);
}

// Waits in an event loop of its own, so the window keeps painting and the stop button works.
// StopShipping, done and the destructor quit that loop through pauseLoop_, which makes a stop take
// effect at once rather than after the full pause.
bool BatchShippingWindow::Pause(int milliseconds) {
    if (stopRequested_) return false;
    QPointer<BatchShippingWindow> self(this);
    QEventLoop loop;
    pauseLoop_ = &loop;
    // The loop is the timer's context: if it was left early, the pending shot is dropped with it.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    // pauseLoop_ went with the window, so it may not be reset in this case.
    if (!self) return false;
    pauseLoop_ = nullptr;
    return !stopRequested_;
}

bool BatchShippingWindow::RefuseDuringRound() const {
    if (autoShipping_ == nullptr || !Schedule().RoundRunning()) return false;
    Notify(charset::Gbk("自动发货正在进行，请等本轮结束后再发货"));
    return true;
}

void BatchShippingWindow::StartShipping() {
    if (RefuseDuringRound() || shipping_) return;
    // Locked while the member site is asked: no second run meanwhile.
    SetShipping(true);
    stopRequested_ = false;
    QPointer<BatchShippingWindow> self(this);
    TakeArrivedTrackingNumbers();
    if (!self) return;
    SetShipping(false);
    if (stopRequested_) return;  // stopped while the list was read: nothing sent
    RunConsignment({});
}

void BatchShippingWindow::SetPauseMs(int milliseconds) {
    pauseMs_ = milliseconds;
    if (run_ != nullptr) run_->SetPauseMs(milliseconds);
}

void BatchShippingWindow::RetryFailed() {
    if (RefuseDuringRound() || shipping_) return;
    SetShipping(true);
    stopRequested_ = false;
    QPointer<BatchShippingWindow> self(this);
    // The rows whose tracking number came meanwhile go with the failed ones.
    const std::vector<bool> only = TakeArrivedTrackingNumbers();
    if (!self) return;
    SetShipping(false);
    if (stopRequested_) return;
    const ConsignmentChoice::Retry retry = ConsignmentChoice::ChooseRetry(c_.orders->Rows(), only);
    for (const int row : retry.reset)
        c_.orders->SetOutcome(row, std::nullopt, WaitingSyncText());
    if (!retry.any) {
        Notify(charset::Gbk("暂无订单需同步"));
        return;
    }
    RunConsignment(retry.only);
}

void BatchShippingWindow::StopShipping() {
    if (!shipping_) return;
    stopRequested_ = true;
    if (run_ != nullptr) run_->Stop();
    c_.stopButton->setEnabled(false);
    if (work_ != nullptr) work_->Stop();
    if (pauseLoop_ != nullptr) pauseLoop_->quit();
}

void BatchShippingWindow::RunConsignment(const std::vector<bool>& only) {
    SetShipping(true);
    stopRequested_ = false;
    closing_ = false;
    QPointer<BatchShippingWindow> self(this);
    // A copy: the window may go away while a request runs.
    const ConsignFunction consign = consign_;
    if (c_.orders->rowCount() == 0) {
        Notify(charset::Gbk("暂无订单需同步"));
        if (self) SetShipping(false);
        return;
    }
    // The rows to send, chosen once: nothing can change them while the loop
    // runs.
    const ConsignmentChoice::Plan plan = ConsignmentChoice::Choose(c_.orders->Rows(), only);
    RunView view(this);
    ConsignmentRun run(consign, view, pauseMs_);
    run_ = &run;
    if (autoShipping_ != nullptr) autoShipping_->SetManualRunning(true);
    // The loop is the running work until its message; the message box that
    // follows takes input again.
    std::optional<RunningWork> work(std::in_place, std::vector<QWidget*>{c_.stopButton}, this,
                                    c_.progressLabel);
    work_ = &*work;
    const ConsignmentRun::Result result = run.Run(plan.items, plan.passedOver, plan.noTracking);
    if (result.viewGone || !self) return;
    run_ = nullptr;
    work_ = nullptr;
    work.reset();
    // A round that fell due meanwhile runs now.
    if (autoShipping_ != nullptr) autoShipping_->SetManualRunning(false);
    c_.progressLabel->setText(FromGbk(result.message));
    // Closing the window ends the loop without a message.
    if (!closing_) Notify(result.message);
    if (!self) return;
    SetShipping(false);
}

void BatchShippingWindow::CopyCellAt(const QPoint& viewportPos) {
    const QModelIndex cell = c_.orderList->indexAt(viewportPos);
    // A double click beside the rows yields an empty text, which then goes to the clipboard.
    const std::string text =
        cell.isValid() ? c_.orders->CellText(cell.row(), cell.column()) : std::string();
    QApplication::clipboard()->setText(FromGbk(text));
    Notify(charset::Gbk("复制成功") + text);
}

void BatchShippingWindow::DeleteSelectedRows() {
    if (shipping_) return;
    std::vector<bool> remove(static_cast<std::size_t>(c_.orders->rowCount()), false);
    bool any = false;
    for (const QModelIndex& index : c_.orderList->selectionModel()->selectedRows()) {
        // The rows are marked first and removed in one pass; removing them singly would shift the
        // numbers of those still to come.
        remove[static_cast<std::size_t>(index.row())] = true;
        any = true;
    }
    if (any) c_.orders->RemoveRows(remove);
}

void BatchShippingWindow::DropDownStartCalendar() {
    OpenCalendar(c_.startDate);
}

void BatchShippingWindow::DropDownEndCalendar() {
    OpenCalendar(c_.endDate);
}

void BatchShippingWindow::SetJournal(ShipmentJournal* journal) {
    journal_ = journal;
    c_.recordsButton->setEnabled(journal_ != nullptr);
}

void BatchShippingWindow::OpenRecords() {
    if (journal_ == nullptr) return;
    // One records window at a time: a further click brings the open one to the front.
    if (recordsWindow_ == nullptr) {
        recordsWindow_ = new JournalRecordsWindow(*journal_, this);
        recordsWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    recordsWindow_->show();
    recordsWindow_->raise();
    recordsWindow_->activateWindow();
}

void BatchShippingWindow::Export() {
    if (shipping_) return;
    if (c_.orders->rowCount() == 0) {
        Notify(charset::Gbk("暂无订单可导出"));
        return;
    }
    const QString name = QStringLiteral("批量发货_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm")) +
                         QStringLiteral(".xlsx");
    // An empty path means that the user cancelled or that no way of asking is set, and ends the
    // export without a message.
    const QString path = askExportPath_ ? askExportPath_(name) : QString();
    if (path.isEmpty()) return;
    ExportTo(path);
}

void BatchShippingWindow::ExportTo(const QString& path) {
    const BatchOrderModel& orders = *c_.orders;
    if (orders.rowCount() == 0) {
        Notify(charset::Gbk("暂无订单可导出"));
        return;
    }
    // Headers and cells are added in the same column order and both in GBK, so they line up in the
    // saved table.
    OrderListTable table;
    for (int column = 0; column < BatchOrderModel::kColumnCount; ++column)
        table.headers.push_back(ToGbk(BatchOrderModel::Caption(column)));
    table.rows.reserve(static_cast<std::size_t>(orders.rowCount()));
    for (int row = 0; row < orders.rowCount(); ++row) {
        auto& cells = table.rows.emplace_back();
        for (int column = 0; column < BatchOrderModel::kColumnCount; ++column)
            cells.push_back(orders.CellText(row, column));
    }
    SaveOrderList(path, table);
}

// A typed .xlsx or .csv ending wins over the chosen filter, in upper or lower case. Otherwise the
// filter decides: "orders" becomes "orders.csv" under the CSV filter, and "orders.v2" becomes
// "orders.v2.xlsx" under the Excel one.
QString BatchShippingWindow::ExportPathFor(const QString& typed, const QString& chosenFilter) {
    if (typed.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
        typed.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        return typed;
    }
    return typed + (chosenFilter.contains(QStringLiteral("*.csv")) ? QStringLiteral(".csv")
                                                                   : QStringLiteral(".xlsx"));
}

QString AskOrderExportPath(QWidget* parent, const QString& proposedName) {
    QFileDialog dialog(parent, QStringLiteral("导出"));
    dialog.setObjectName(QStringLiteral("批量发货_导出框"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{QStringLiteral("Excel 工作簿(*.xlsx)"),
                              QStringLiteral("CSV 文件(*.csv)")};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    PrepareSaveDialog(dialog, proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // Reached after acceptance alone, so a cancelled dialog does not change the remembered folder.
    RememberSaveFolder(dialog.selectedFiles().front());
    return BatchShippingWindow::ExportPathFor(dialog.selectedFiles().front(),
                                              dialog.selectedNameFilter());
}

void BatchShippingWindow::done(int result) {
    // 自动发货 goes on: it is the program's, not the window's.
    stopRequested_ = true;
    if (run_ != nullptr) run_->Stop();
    closing_ = true;
    if (work_ != nullptr) work_->Stop();
    if (pauseLoop_ != nullptr) pauseLoop_->quit();
    QDialog::done(result);
}

bool BatchShippingWindow::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested before the cast, which holds for mouse events alone. Returning true
    // keeps a handled event from the watched widget.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == c_.startCalendarButton) {
            DropDownStartCalendar();
            return true;
        }
        if (watched == c_.endCalendarButton) {
            DropDownEndCalendar();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == c_.orderList->viewport()) {
        // The event was sent to the viewport, so its position is already in the coordinates that
        // indexAt expects.
        CopyCellAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void BatchShippingWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    // Minimised with the main window, which brings it back when restored.
    QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (main != nullptr && !main->isMinimized()) main->showMinimized();
}

void BatchShippingWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize size = event->size();
    c_.queryGroup->resize(size.width(), c_.queryGroup->height());
    c_.filterBar->resize(size.width() - 15, c_.filterBar->height());
    // 176 is the list's top edge at 138 plus the 38 pixels kept below it: in a window 453 high the
    // list is 277 high and ends at 415, above the strip that starts at 418.
    c_.orderList->resize(size.width() - 15, size.height() - 176);
    PlaceProgressStrip(size);
}

}  // namespace tovanu
