// The batch-shipping window "淘宝批量发货": lists the placed gift orders from
// the member site and pushes each tracking number into its marketplace order
// through a consign function (ShopClient::ConsignOrder in the program). A
// lapsed shop login stops the consignment loop. "导出" saves the list as an
// .xlsx workbook or CSV file.
//
// The window only wires its controls (BatchShippingControls) to the shop's
// classes: the time range and the query texts (OrderTimeRange), the list
// from a reply (OrderListFill), the tracking numbers that came meanwhile
// (ArrivedTrackingNumbers), the rows a run sends (ConsignmentChoice), the
// loop itself (ConsignmentRun) and what the strip shows of 自动发货
// (AutoShippingStrip). The public handlers are those the program, tests and
// benchmarks call; the rest answer the controls.
//
// The constructor loads the latest orders (with a panel whose "停止" cuts
// the query off). While the consignment loop runs, the actions that would
// change the rows under it, and the export, are disabled and a strip below
// the list shows its progress; "停止" or closing the window (close box,
// Escape) stops the loop at once: the loop is the running work
// (RunningWork), so the stop cuts the request in flight off, only "停止" and
// the window's close take input meanwhile, and a request that has not
// answered for a while shows on the strip. A post cut off after it left
// reads "结果未知，请到淘宝后台核对"; a row stopped before its post stays
// waiting. Rows without a tracking number read "等待快递单号" and are skipped.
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
#include "shipping/AutoShippingControl.h"
#include "shipping/AutoShippingStrip.h"
#include "shipping/ConsignmentSchedule.h"
#include "shipping/OrderListFill.h"
#include "shipping/ui/AskOrderExportPath.h"
#include "shipping/ui/BatchShippingControls.h"
#include "shop/ShopClient.h"

class QEventLoop;

namespace tovanu {

class BatchOrderModel;
class BatchRunView;
class ConsignmentRun;
class RunningWork;
class JournalRecordsWindow;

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

    // "最后订单".
    void LoadLatestOrders();
    // True when "停止" cut the opening's first query off: the window is
    // not to be shown.
    bool OpeningStopped() const { return openingStopped_; }
    // "查询".
    void Query();
    // "开始发货".
    void StartShipping();
    // "从待发货列表中删除选中".
    void DeleteSelectedRows();
    // "导出": asks where to save the rows (proposing 批量发货_YYYYMMDD_HHMM.xlsx),
    // then ExportTo.
    void Export();
    // Saves the rows with the list's captions to `path`: CSV when its name
    // ends in ".csv", else an .xlsx workbook. Says "导出完成：<path>" or
    // "导出失败：<path> (<reason>)"; an empty list writes nothing.
    void ExportTo(const QString& path);
    // Replaces the save dialog "导出".
    void SetAskExportPath(AskExportPath ask) { askExportPath_ = std::move(ask); }
    static QString ExportPathFor(const QString& typed, const QString& chosenFilter) {
        return OrderExportPathFor(typed, chosenFilter);
    }

    // The shipment journal "发货记录" reads (not owned; it outlives the window).
    // Without one the button is disabled.
    void SetJournal(ShipmentJournal* journal);

    // Replaces the rows by the reply's `list` (see OrderListFill). True when
    // the rows were replaced.
    bool FillFromReply(const JsonDocument& reply);

    // The instants the pickers show (seconds zero).
    QDateTime StartInstant() const { return c_.Start(); }
    QDateTime EndInstant() const { return c_.End(); }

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
    // Runs a due round now, to its end, in the list (the program's timer
    // otherwise runs the rounds row by row).
    void CheckSchedule();
    // The attached schedule; only with one attached.
    const ConsignmentSchedule& Schedule() const { return autoShipping_->Schedule(); }

    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Connect();
    void PlaceStrip();
    void ApplyTimeRangeRule();
    // The opening's query of the latest orders, with a panel and its "停止".
    void LoadFirstOrders();
    void Load(const std::string& query);
    OrderListFill Fill(const JsonDocument& reply) const;
    bool ShowFill(OrderListFill fill);
    // Reads the member site's list again, by the query that filled the
    // rows, when a row waits for its tracking number: such rows take the
    // number (and the courier and order state) the site shows now, and wait
    // to be synced. The rows that took one; false for each row when the
    // window went away meanwhile.
    std::vector<bool> TakeArrivedTrackingNumbers();
    // Before a run: the arrived tracking numbers taken; none when the run is
    // not to go (a round runs, a run runs, stopped, or the window went away).
    std::optional<std::vector<bool>> BeforeRun();
    // "重试失败": sets the rows whose last consignment failed or is unknown
    // back to "待同步" and runs the loop on those rows only.
    void RetryFailed();
    // "停止": ends the running loop at once (cutting its request off).
    void StopShipping();
    // Stops the loop, its request and its pause.
    void CutOff();
    void CopyCellAt(const QPoint& viewportPos);
    // "发货记录": shows the journal's records window beside this one (one at a
    // time; a second click raises it).
    void OpenRecords();
    // The interval box's value changed: kept, and the next round planned.
    void SetInterval(int minutes);
    // "登陆店铺": a new login resumes paused rounds.
    void RenewLogin();
    // "日报": writes today's report so far and names it on the progress
    // strip and in a message; the schedule's status line keeps its next
    // round.
    void WriteReport();
    // True (with a message) while a round of 自动发货 runs.
    bool RefuseDuringRound() const;
    void SetShipping(bool shipping);
    // The consignment loop over the waiting rows; with `only` non-empty,
    // over the rows marked in it. A shipped row is never sent again.
    void RunConsignment(const std::vector<bool>& only);
    // False when the window went away or was stopped meanwhile.
    bool Pause(int milliseconds);
    void ShowAutoStatus();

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
    AutoShippingStrip strip_;
    std::unique_ptr<BatchRunView> roundView_;
};

}  // namespace tovanu
