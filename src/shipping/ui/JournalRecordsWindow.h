// The window "发货记录": what the shipment journal holds about the orders of
// a time range. Two pickers (from the last seven days up to now), a search
// box for an order or tracking number, "查询", the rows of the matching orders
// newest first, their counts per day, and "导出", which saves the rows shown.
// A second page "全自动" lists the range's 全自动 rounds (those that decided
// the searched order), newest first, and for the round chosen there each
// row's decision with its reason.
// At the design size every column is on screen, order numbers, tracking
// numbers and times whole; a shortened cell shows its text as a tooltip.
// After any box it opened the window is in front again.
//
// Each handler is a public member so tests can call it directly; the
// constructor wires them to the controls and runs the first query.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "journal/JournalRecords.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace tovanu {

class FittedColumns;
class ShipmentJournal;

struct JournalRecordsControls {
    QDateTimeEdit* fromPicker = nullptr;  // 发货记录_开始时间_日期框
    QDateTimeEdit* toPicker = nullptr;    // 发货记录_结束时间_日期框
    QLineEdit* searchBox = nullptr;       // 发货记录_单号_编辑框
    QPushButton* queryButton = nullptr;   // 发货记录_查询_按扭
    QPushButton* exportButton = nullptr;  // 发货记录_导出_按扭
    QTreeWidget* rowList = nullptr;       // 发货记录_列表框
    QTreeWidget* dayList = nullptr;       // 发货记录_每日统计_列表框
    QLabel* summary = nullptr;            // 发货记录_合计_标签
    QTabWidget* pages = nullptr;          // 发货记录_分页: 订单, 全自动
    QTreeWidget* roundList = nullptr;     // 发货记录_全自动_列表框
    QLabel* roundSummary = nullptr;       // 发货记录_全自动_合计_标签
    QTreeWidget* decisionList = nullptr;  // 发货记录_全自动_处理_列表框
};

class JournalRecordsWindow : public QDialog {
    Q_OBJECT

public:
    // Asks where to save the rows; the chosen path, empty when cancelled.
    using AskExportPath = std::function<QString(const QString& proposedName)>;

    explicit JournalRecordsWindow(const ShipmentJournal& journal, QWidget* parent = nullptr);
    ~JournalRecordsWindow() override;

    const JournalRecordsControls& Controls() const { return c_; }
    // The rows the list shows.
    const std::vector<JournalRecords::Row>& Rows() const { return rows_; }

    // "查询": the rows and day counts from the start picker's minute through
    // the end picker's minute, matching the search box, and the rounds of
    // 全自动 that started in that range and decided a matching order (the
    // newest one chosen).
    void Query();
    // "导出": asks where to save the rows (proposing 发货记录_YYYYMMDD_HHMM.xlsx),
    // then ExportTo.
    void Export();
    // Saves the rows shown with the list's captions: CSV when the name ends in
    // ".csv", else an .xlsx workbook; "暂无记录可导出" when there are none.
    void ExportTo(const QString& path);
    // Replaces the save dialog.
    void SetAskExportPath(AskExportPath ask) { askExportPath_ = std::move(ask); }

    // The range "查询" reads, [from, to) in seconds since the epoch.
    std::int64_t RangeFrom() const;
    std::int64_t RangeTo() const;

private:
    void BuildControls();
    // Runs `handler`; when this window was active, it is again afterwards,
    // in front of its parent, whatever box the handler opened and closed.
    void InFront(const std::function<void()>& handler);
    void QueryRows();
    void AskAndExport();
    void ShowRows(const JournalRecords::RowList& list);
    void ShowDays(const std::vector<JournalRecords::DayCount>& days);
    void ShowRounds(const JournalRecords::RoundList& list);
    // The decisions of the round at `index` of the round list; none for -1.
    void ShowDecisions(int index);

    JournalRecords records_;
    AskExportPath askExportPath_;
    JournalRecordsControls c_;
    std::vector<JournalRecords::Row> rows_;
    std::vector<AutoRoundEntry> rounds_;
    QPointer<FittedColumns> fittedColumns_;  // owned by the row list
};

}  // namespace tovanu
