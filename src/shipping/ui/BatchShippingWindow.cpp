#include "shipping/ui/BatchShippingWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>
#include <ctime>
#include <optional>
#include <vector>

#include "data/Charset.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "gui/RunningWork.h"
#include "gui/StopPanel.h"
#include "shipping/ArrivedTrackingNumbers.h"
#include "shipping/ConsignmentChoice.h"
#include "shipping/ConsignmentRun.h"
#include "shipping/DailyReport.h"
#include "shipping/GiftOrderList.h"
#include "shipping/OrderListFill.h"
#include "shipping/OrderTimeRange.h"
#include "shipping/ui/BatchOrderModel.h"
#include "shipping/ui/BatchRunView.h"
#include "shipping/ui/JournalRecordsWindow.h"
#include "shipping/ui/SaveOrderList.h"

namespace tovanu {

namespace {

constexpr int kDesignWidth = 930;
constexpr int kDesignHeight = 453;

}  // namespace

BatchShippingWindow::BatchShippingWindow(MemberApi& memberApi, ConsignFunction consign,
                                         QWidget* parent, ShipmentJournal* journal)
    : QDialog(parent),
      memberApi_(memberApi),
      consign_(std::move(consign)),
      journal_(journal),
      askExportPath_([this](const QString& name) { return AskOrderExportPath(this, name); }),
      now_([] { return static_cast<std::int64_t>(std::time(nullptr)); }),
      roundView_(std::make_unique<BatchRunView>(this, [this](int ms) { return Pause(ms); })) {
    setObjectName(QStringLiteral("BatchShippingWindow"));
    setWindowTitle(QStringLiteral("淘宝批量发货"));
    resize(kDesignWidth, kDesignHeight);
    c_ = BatchShippingControls::Build(this);
    roundView_->Show(c_.progressLabel, c_.orders);
    c_.recordsButton->setEnabled(journal_ != nullptr);
    Connect();
    PlaceStrip();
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
    CutOff();
}

void BatchShippingWindow::Connect() {
    for (QObject* watched : {static_cast<QObject*>(c_.startCalendarButton),
                             static_cast<QObject*>(c_.endCalendarButton),
                             static_cast<QObject*>(c_.orderList->viewport())}) {
        watched->installEventFilter(this);
    }
    connect(c_.queryButton, &QPushButton::clicked, this, [this] { Query(); });
    connect(c_.latestButton, &QPushButton::clicked, this, [this] { LoadLatestOrders(); });
    connect(c_.shipButton, &QPushButton::clicked, this, [this] { StartShipping(); });
    connect(c_.retryButton, &QPushButton::clicked, this, [this] { RetryFailed(); });
    connect(c_.exportButton, &QPushButton::clicked, this, [this] { Export(); });
    connect(c_.recordsButton, &QPushButton::clicked, this, [this] { OpenRecords(); });
    connect(c_.deleteAction, &QAction::triggered, this, [this] { DeleteSelectedRows(); });
    connect(c_.orderList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        c_.menu->popup(c_.orderList->viewport()->mapToGlobal(at));
    });
    connect(c_.stopButton, &QPushButton::clicked, this, [this] { StopShipping(); });
    connect(c_.autoBox, &QCheckBox::toggled, this, [this](bool on) { SetAutoShipping(on); });
    connect(c_.intervalBox, &QSpinBox::valueChanged, this,
            [this](int value) { SetInterval(value); });
    connect(c_.reportButton, &QPushButton::clicked, this, [this] { WriteReport(); });
    connect(c_.shopLoginButton, &QPushButton::clicked, this, [this] { RenewLogin(); });
    for (QDateTimeEdit* picker :
         {c_.startDate, c_.startHour, c_.startMinute, c_.endDate, c_.endHour, c_.endMinute}) {
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this] { ApplyTimeRangeRule(); });
    }
}

void BatchShippingWindow::PlaceStrip() {
    c_.PlaceStrip(size(), strip_.StatusShown(), strip_.LoginShown(bool(renewShopLogin_)));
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
    strip_.Attach(control != nullptr ? &control->Schedule() : nullptr);
    if (control != nullptr) {
        control->SetRoundView(roundView_.get());
        autoWatch_ = control->Watch([this] { ShowAutoStatus(); });
    }
    ShowAutoStatus();
}

void BatchShippingWindow::SetRenewShopLogin(RenewShopLogin renew) {
    renewShopLogin_ = std::move(renew);
    PlaceStrip();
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
        c_.ShowSchedule(Schedule().On(), Schedule().Interval());
        if (const auto ended = strip_.EndedRoundMessage())
            c_.progressLabel->setText(FromGbk(*ended));
    }
    c_.autoStatusLabel->setText(FromGbk(strip_.StatusText()));
    PlaceStrip();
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

void BatchShippingWindow::ApplyTimeRangeRule() {
    // The three pickers change together; the rule sees only the final instant.
    c_.SetStart(OrderTimeRange::RuleStart(c_.StartMinute(), c_.EndMinute()));
}

void BatchShippingWindow::LoadLatestOrders() {
    if (shipping_) return;
    Load(OrderTimeRange::LatestQuery());
}

void BatchShippingWindow::Query() {
    if (shipping_) return;
    Load(OrderTimeRange::QueryText(ToGbk(c_.orderNumberBox->text()), c_.StartMinute(),
                                   c_.EndMinute()));
}

void BatchShippingWindow::Load(const std::string& query) {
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
    OrderListFill fill = Fill(reply);
    openingStopped_ = panel.StopRequested() && fill.NoAnswer();
    panel.End();
    if (!openingStopped_ && ShowFill(std::move(fill))) listQuery_ = query;
}

OrderListFill BatchShippingWindow::Fill(const JsonDocument& reply) const {
    return OrderListFill::From(reply, journal_, static_cast<std::int64_t>(std::time(nullptr)));
}

bool BatchShippingWindow::FillFromReply(const JsonDocument& reply) {
    return ShowFill(Fill(reply));
}

bool BatchShippingWindow::ShowFill(OrderListFill fill) {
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
    // Stopped, or no answer: the rows stay as they are, and wait on.
    if (stopRequested_) return took;
    OrderListFill fresh = OrderListFill::From(reply, journal_, now_());
    if (!fresh.Replaced()) return took;
    for (ArrivedTrackingNumbers::Arrival& arrival :
         ArrivedTrackingNumbers::Match(orders.Rows(), fresh.Rows())) {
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

void BatchShippingWindow::SetShipping(bool shipping) {
    shipping_ = shipping;
    c_.ShowRunning(shipping);
}

bool BatchShippingWindow::Pause(int milliseconds) {
    if (stopRequested_) return false;
    QPointer<BatchShippingWindow> self(this);
    QEventLoop loop;
    pauseLoop_ = &loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    if (!self) return false;
    pauseLoop_ = nullptr;
    return !stopRequested_;
}

void BatchShippingWindow::CutOff() {
    stopRequested_ = true;
    if (run_ != nullptr) run_->Stop();
    if (work_ != nullptr) work_->Stop();
    if (pauseLoop_ != nullptr) pauseLoop_->quit();
}

bool BatchShippingWindow::RefuseDuringRound() const {
    if (autoShipping_ == nullptr || !Schedule().RoundRunning()) return false;
    Notify(charset::Gbk("自动发货正在进行，请等本轮结束后再发货"));
    return true;
}

std::optional<std::vector<bool>> BatchShippingWindow::BeforeRun() {
    if (RefuseDuringRound() || shipping_) return std::nullopt;
    // Locked while the member site is asked: no second run meanwhile.
    SetShipping(true);
    stopRequested_ = false;
    QPointer<BatchShippingWindow> self(this);
    std::vector<bool> took = TakeArrivedTrackingNumbers();
    if (!self) return std::nullopt;
    SetShipping(false);
    if (stopRequested_) return std::nullopt;  // stopped while the list was read: nothing sent
    return took;
}

void BatchShippingWindow::StartShipping() {
    if (BeforeRun()) RunConsignment({});
}

void BatchShippingWindow::SetPauseMs(int milliseconds) {
    pauseMs_ = milliseconds;
    if (run_ != nullptr) run_->SetPauseMs(milliseconds);
}

void BatchShippingWindow::RetryFailed() {
    // The rows whose tracking number came meanwhile go with the failed ones.
    const std::optional<std::vector<bool>> took = BeforeRun();
    if (!took) return;
    const ConsignmentChoice::Retry retry = ConsignmentChoice::ChooseRetry(c_.orders->Rows(), *took);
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
    c_.stopButton->setEnabled(false);
    CutOff();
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
    BatchRunView view(this, [this](int ms) { return Pause(ms); });
    view.Show(c_.progressLabel, c_.orders);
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
        remove[static_cast<std::size_t>(index.row())] = true;
        any = true;
    }
    if (any) c_.orders->RemoveRows(remove);
}

void BatchShippingWindow::SetJournal(ShipmentJournal* journal) {
    journal_ = journal;
    c_.recordsButton->setEnabled(journal_ != nullptr);
}

void BatchShippingWindow::OpenRecords() {
    if (journal_ == nullptr) return;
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
    const QString path = askExportPath_ ? askExportPath_(name) : QString();
    if (path.isEmpty()) return;
    ExportTo(path);
}

void BatchShippingWindow::ExportTo(const QString& path) {
    if (c_.orders->rowCount() == 0) {
        Notify(charset::Gbk("暂无订单可导出"));
        return;
    }
    SaveOrderList(path, c_.orders->Table());
}

void BatchShippingWindow::done(int result) {
    // 自动发货 goes on: it is the program's, not the window's.
    closing_ = true;
    CutOff();
    QDialog::done(result);
}

bool BatchShippingWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == c_.startCalendarButton || watched == c_.endCalendarButton) {
            BatchShippingControls::OpenCalendar(watched == c_.startCalendarButton ? c_.startDate
                                                                                  : c_.endDate);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == c_.orderList->viewport()) {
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
    c_.Fit(event->size());
    PlaceStrip();
}

}  // namespace tovanu
