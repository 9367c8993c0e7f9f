// The batch-shipping window "淘宝批量发货": lists the placed gift orders from
// the member site and pushes each tracking number into its marketplace order
// through a consign function (ShopClient::ConsignOrder in the program). A
// lapsed shop login stops the consignment loop. "导出" saves the list as an
// .xlsx workbook or CSV file.
//
// Each handler is a public member so tests can call it directly; the
// constructor wires them to the controls' events, sets up the time range and
// loads the latest orders (with a panel whose "停止" cuts the query off). While the consignment
// loop runs, the actions that would change the rows under it, and the export, are disabled and a
// strip below the list shows its progress; "停止" or closing the window (close box, Escape) stops
// the loop at once: the loop is the running work (RunningWork), so the stop cuts the request in
// flight off, only "停止" and the window's close take input meanwhile, and a request that has not
// answered for a while shows on the strip. A post cut off after it left reads "结果未知，
// 请到淘宝后台核对"; a row stopped before its post stays waiting. Rows
// without a tracking number read "等待快递单号" and are skipped. The loop
// itself is a ConsignmentRun; the window shows it.
//
// "自动发货" shows and moves the program's consignment schedule
// (AutoShippingControl, owned by the program's background work, not by this
// window): a round every "每N分钟", shown in the list while the window is open
// and on the status line below it; the rounds go on when the window closes.
// A lapsed shop login pauses the rounds and flashes the window's taskbar
// entry until "登陆店铺" brings a new login. "日报" writes today's report so
// far. Minimising the window minimises the main window with it.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/JsonDocument.h"
#include "journal/ShipmentJournal.h"
#include "member/MemberApi.h"
#include "shop/AutoShippingControl.h"
#include "shop/ConsignmentSchedule.h"
#include "shop/ShopClient.h"

class QAction;
class QCheckBox;
class QSpinBox;
class QTimer;
class QDateTimeEdit;
class QEventLoop;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;

namespace tovanu {

class BatchOrderModel;
class ConsignmentRun;
class RunningWork;
class JournalRecordsWindow;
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
};

class BatchShippingWindow : public QDialog {
    Q_OBJECT

public:
    using ConsignFunction = std::function<ConsignOutcome(const ConsignRequest&)>;
    // Asks where to save the rows; the chosen path, empty when cancelled.
    using AskExportPath = std::function<QString(const QString& proposedName)>;

    // Opens the shop login window; true when it brought a new login.
    using RenewShopLogin = std::function<bool()>;

    // With a journal, loaded rows show their last recorded result.
    BatchShippingWindow(MemberApi& memberApi, ConsignFunction consign, QWidget* parent = nullptr,
                        ShipmentJournal* journal = nullptr);
    ~BatchShippingWindow() override;

    const BatchShippingControls& Controls() const { return c_; }
    BatchOrderModel& Orders() const { return *c_.orders; }

    // The handlers.
    void ApplyTimeRangeRule();
    void LoadLatestOrders();
    // True when "停止" cut the opening's first query off: the window is
    // not to be shown.
    bool OpeningStopped() const { return openingStopped_; }
    void Query();
    void StartShipping();
    // Sets the rows whose last consignment failed or is unknown back to
    // "待同步" and runs the loop on those rows only.
    void RetryFailed();
    // Ends the running loop at once (cutting its request off), with the counts.
    void StopShipping();
    void CopyCellAt(const QPoint& viewportPos);
    void DeleteSelectedRows();
    void DropDownStartCalendar();
    void DropDownEndCalendar();
    // "导出": asks where to save the rows (proposing 批量发货_YYYYMMDD_HHMM.xlsx),
    // then ExportTo.
    void Export();
    // Saves the rows with the list's captions to `path`: CSV when its name
    // ends in ".csv", else an .xlsx workbook. Says "导出完成：<path>" or
    // "导出失败：<path> (<reason>)"; an empty list writes nothing.
    void ExportTo(const QString& path);
    // Replaces the save dialog "导出".
    void SetAskExportPath(AskExportPath ask) { askExportPath_ = std::move(ask); }
    // The path typed in the dialog with the suffix of the chosen filter
    // appended, unless it already ends in ".xlsx" or ".csv".
    static QString ExportPathFor(const QString& typed, const QString& chosenFilter);

    // The shipment journal "发货记录" reads (not owned; it outlives the window).
    // Without one the button is disabled.
    void SetJournal(ShipmentJournal* journal);
    // "发货记录": shows the journal's records window beside this one (one at a
    // time; a second click raises it).
    void OpenRecords();

    // Replaces the rows by the reply's `list`; "暂无订单" and the rows kept
    // when it has no element, "暂无订单（会员站没有回应）" when no usable
    // reply came (nothing, or not JSON). True when the rows were replaced.
    bool FillFromReply(const JsonDocument& reply);
    // The opening's query of the latest orders, with a panel and its "停止".
    void LoadFirstOrders();

    // The instants the pickers show (seconds zero).
    QDateTime StartInstant() const;
    QDateTime EndInstant() const;

    bool ShippingRunning() const { return shipping_; }
    // The pause after each consigned row (200 ms unless a test sets it).
    void SetPauseMs(int milliseconds);

    // --- 自动发货
    // The program's schedule this window shows and controls (not owned; it
    // outlives the window). Without one "自动发货" and its interval are off.
    void AttachAutoShipping(AutoShippingControl* control);
    // The run directory: 报表/ takes the daily reports. Without one "日报" is
    // off.
    void SetRunDirectory(const std::filesystem::path& runDirectory);
    // Enables "登陆店铺" (hidden without it).
    void SetRenewShopLogin(RenewShopLogin renew);
    // The clock of "日报" (seconds since the epoch); the system's unless a
    // test sets it.
    void SetClock(std::function<std::int64_t()> now);
    // "自动发货" ticked or not.
    void SetAutoShipping(bool on);
    // The interval box's value changed: kept, and the next round planned.
    void SetInterval(int minutes);
    // Runs a due round now, to its end, in the list (the program's timer
    // otherwise runs the rounds row by row).
    void CheckSchedule();
    // "登陆店铺": a new login resumes paused rounds.
    void RenewLogin();
    // "日报": writes today's report so far and names it on the progress
    // strip and in a message; the schedule's status line keeps its next
    // round.
    void WriteReport();
    // The attached schedule; only with one attached.
    const ConsignmentSchedule& Schedule() const { return autoShipping_->Schedule(); }

    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void BuildProgressStrip();
    void PlaceProgressStrip(const QSize& size);
    // Reads the member site's list again, by the query that filled the
    // rows, when a row waits for its tracking number: such rows take the
    // number (and the courier and order state) the site shows now, and wait
    // to be synced. The rows that took one; false for each row when the
    // window went away meanwhile.
    std::vector<bool> TakeArrivedTrackingNumbers();
    void InitialiseTimeRange();
    void BuildAutoShipping();
    // True (with a message) while a round of 自动发货 runs.
    bool RefuseDuringRound() const;
    void SetStart(const QDateTime& start);
    void SetShipping(bool shipping);
    // The consignment loop over the waiting rows; with `only` non-empty,
    // over the rows marked in it. A shipped row is never sent again.
    void RunConsignment(const std::vector<bool>& only);
    // False when the window went away or was stopped meanwhile.
    bool Pause(int milliseconds);
    void ShowAutoStatus();
    bool AutoOn() const;
    bool AutoPaused() const;
    class RunView;

    MemberApi& memberApi_;
    ConsignFunction consign_;
    ShipmentJournal* journal_;
    AskExportPath askExportPath_;
    BatchShippingControls c_;
    int pauseMs_ = 200;
    bool shipping_ = false;
    std::string listQuery_;  // the query that filled the rows
    bool stopRequested_ = false;
    bool openingStopped_ = false;
    bool closing_ = false;  // the stop came from closing the window
    QEventLoop* pauseLoop_ = nullptr;
    QPointer<JournalRecordsWindow> recordsWindow_;
    RunningWork* work_ = nullptr;    // the loop's, while it runs
    ConsignmentRun* run_ = nullptr;  // the manual loop, while it runs
    std::filesystem::path runDirectory_;
    RenewShopLogin renewShopLogin_;
    std::function<std::int64_t()> now_;
    AutoShippingControl* autoShipping_ = nullptr;
    int autoWatch_ = 0;
    bool roundShown_ = false;  // a round ran when the status was last shown
    std::unique_ptr<RunView> roundView_;
};

// The save dialog "导出" (objectName 批量发货_导出框): filters
// "Excel 工作簿(*.xlsx)" and "CSV 文件(*.csv)", the first one selected.
// Returns the chosen path (see ExportPathFor), empty when cancelled.
QString AskOrderExportPath(QWidget* parent, const QString& proposedName);

}  // namespace tovanu
