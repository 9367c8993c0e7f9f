#include "shipping/ui/JournalRecordsWindow.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <iterator>

#include "data/Charset.h"
#include "gui/CutCellToolTip.h"
#include "gui/FittedColumns.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "journal/ResultGroup.h"
#include "shipping/OrderListExport.h"
#include "shipping/ui/AskOrderExportPath.h"
#include "shipping/ui/SaveOrderList.h"

namespace tovanu {

namespace {

constexpr int kDefaultDays = 7;
// The window's design size: every column on screen.
constexpr int kDesignWidth = 1100;
constexpr int kDesignHeight = 600;
// The columns' narrowest widths; -1: as wide as `kWidestText` in the list's
// font. Short of room the free texts (recipient, gift) give first, so that
// order numbers, tracking numbers, results and times read whole.
constexpr int kColumnWidths[JournalRecords::kColumnCount] = {-1, 140, 70, -1, 70, 50, 110, 90, -1};
constexpr bool kYields[JournalRecords::kColumnCount] = {false, true,  true,  false, false,
                                                        false, false, false, false};
constexpr const char* kWidestText[JournalRecords::kColumnCount] = {"0000000000000000000",
                                                                   nullptr,
                                                                   nullptr,
                                                                   "0000-00-00 00:00:00",
                                                                   nullptr,
                                                                   nullptr,
                                                                   nullptr,
                                                                   nullptr,
                                                                   "0000-00-00 00:00:00"};
// What a cell adds to its text's width: the margins on either side.
constexpr int kCellPadding = 12;

template <typename T>
T* Make(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QDateTimeEdit* MakePicker(QWidget* parent, const char* name, const QDateTime& at) {
    auto* picker = Make<QDateTimeEdit>(parent, name);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    picker->setCalendarPopup(true);
    picker->setDateTime(at);
    return picker;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = Make<QPushButton>(parent, name);
    button->setText(QString::fromUtf8(text));
    return button;
}

QTreeWidget* MakeList(QWidget* parent, const char* name, const QStringList& captions) {
    auto* list = Make<QTreeWidget>(parent, name);
    list->setColumnCount(static_cast<int>(captions.size()));
    list->setHeaderLabels(captions);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

}  // namespace

JournalRecordsWindow::JournalRecordsWindow(const ShipmentJournal& journal, QWidget* parent)
    : QDialog(parent),
      records_(journal),
      askExportPath_([this](const QString& name) { return AskOrderExportPath(this, name); }) {
    setObjectName(QStringLiteral("发货记录"));
    setWindowTitle(QStringLiteral("发货记录"));
    resize(kDesignWidth, kDesignHeight);
    BuildControls();
    Query();
}

JournalRecordsWindow::~JournalRecordsWindow() {
    // Before the list's own model goes, whose emptying it would measure.
    delete fittedColumns_;
}

void JournalRecordsWindow::BuildControls() {
    const QDateTime now = QDateTime::currentDateTime();
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("开始时间："), this));
    c_.fromPicker = MakePicker(this, "发货记录_开始时间_日期框", now.addDays(-kDefaultDays));
    bar->addWidget(c_.fromPicker);
    bar->addWidget(new QLabel(QStringLiteral("结束时间："), this));
    c_.toPicker = MakePicker(this, "发货记录_结束时间_日期框", now);
    bar->addWidget(c_.toPicker);
    c_.searchBox = Make<QLineEdit>(this, "发货记录_单号_编辑框");
    c_.searchBox->setPlaceholderText(QStringLiteral("订单号或快递单号"));
    bar->addWidget(c_.searchBox, 1);
    c_.queryButton = MakeButton(this, "发货记录_查询_按扭", "查询");
    c_.queryButton->setDefault(true);
    bar->addWidget(c_.queryButton);
    c_.exportButton = MakeButton(this, "发货记录_导出_按扭", "导出");
    bar->addWidget(c_.exportButton);

    QStringList captions;
    for (const std::string& caption : JournalRecords::Captions())
        captions.push_back(FromGbk(caption));
    c_.rowList = MakeList(this, "发货记录_列表框", captions);
    c_.rowList->setItemDelegate(new CutCellToolTip(c_.rowList));
    std::vector<int> design;
    for (int column = 0; column < JournalRecords::kColumnCount; ++column) {
        design.push_back(kColumnWidths[column] >= 0
                             ? kColumnWidths[column]
                             : c_.rowList->fontMetrics().horizontalAdvance(
                                   QString::fromLatin1(kWidestText[column])) +
                                   kCellPadding);
    }
    fittedColumns_ = new FittedColumns(
        c_.rowList, std::move(design),
        [list = c_.rowList](int row, int column) {
            return static_cast<std::size_t>(list->topLevelItem(row)->text(column).size());
        },
        std::vector<bool>(std::begin(kYields), std::end(kYields)));
    // The result columns named as every count names them.
    QStringList dayCaptions{QStringLiteral("日期"), QStringLiteral("下单")};
    for (const ResultGroup group :
         {ResultGroup::kShipped, ResultGroup::kFailed, ResultGroup::kUnknown, ResultGroup::kLapsed})
        dayCaptions.push_back(FromGbk(GroupName(group)));
    c_.dayList = MakeList(this, "发货记录_每日统计_列表框", dayCaptions);
    c_.dayList->setMaximumHeight(150);
    c_.summary = Make<QLabel>(this, "发货记录_合计_标签");

    c_.pages = Make<QTabWidget>(this, "发货记录_分页");
    c_.pages->setDocumentMode(true);
    auto* ordersPage = new QWidget(c_.pages);
    auto* orders = new QVBoxLayout(ordersPage);
    orders->setContentsMargins(0, 0, 0, 0);
    c_.rowList->setParent(ordersPage);
    c_.summary->setParent(ordersPage);
    c_.dayList->setParent(ordersPage);
    orders->addWidget(c_.rowList, 1);
    orders->addWidget(c_.summary);
    orders->addWidget(c_.dayList);
    c_.pages->addTab(ordersPage, QStringLiteral("订单"));

    auto* roundsPage = new QWidget(c_.pages);
    auto* rounds = new QVBoxLayout(roundsPage);
    rounds->setContentsMargins(0, 0, 0, 0);
    QStringList roundCaptions;
    for (const std::string& caption : JournalRecords::RoundCaptions())
        roundCaptions.push_back(FromGbk(caption));
    c_.roundList = MakeList(roundsPage, "发货记录_全自动_列表框", roundCaptions);
    c_.roundList->setSelectionMode(QAbstractItemView::SingleSelection);
    c_.roundList->setItemDelegate(new CutCellToolTip(c_.roundList));
    c_.roundSummary = Make<QLabel>(roundsPage, "发货记录_全自动_合计_标签");
    QStringList decisionCaptions;
    for (const std::string& caption : JournalRecords::DecisionCaptions())
        decisionCaptions.push_back(FromGbk(caption));
    c_.decisionList = MakeList(roundsPage, "发货记录_全自动_处理_列表框", decisionCaptions);
    c_.decisionList->setItemDelegate(new CutCellToolTip(c_.decisionList));
    rounds->addWidget(c_.roundList, 1);
    rounds->addWidget(c_.roundSummary);
    rounds->addWidget(c_.decisionList, 1);
    c_.pages->addTab(roundsPage, QStringLiteral("全自动"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(c_.pages, 1);

    connect(c_.queryButton, &QPushButton::clicked, this, [this] { Query(); });
    connect(c_.roundList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        ShowDecisions(item ? c_.roundList->indexOfTopLevelItem(item) : -1);
    });
    connect(c_.exportButton, &QPushButton::clicked, this, [this] { Export(); });
}

std::int64_t JournalRecordsWindow::RangeFrom() const {
    const QDateTime from = c_.fromPicker->dateTime();
    return from.toSecsSinceEpoch() - from.time().second();
}

std::int64_t JournalRecordsWindow::RangeTo() const {
    const QDateTime to = c_.toPicker->dateTime();
    return to.toSecsSinceEpoch() - to.time().second() + 60;
}

void JournalRecordsWindow::InFront(const std::function<void()>& handler) {
    const bool active = isActiveWindow();
    handler();
    // A box that closed hands the activation to some other window (the
    // parent, say); this one keeps its place in front.
    if (active && isVisible()) {
        raise();
        activateWindow();
    }
}

void JournalRecordsWindow::Query() {
    InFront([this] { QueryRows(); });
}

void JournalRecordsWindow::QueryRows() {
    const std::string search = ToGbk(c_.searchBox->text().trimmed());
    const auto list = records_.Find(RangeFrom(), RangeTo(), search);
    const auto days = records_.CountByDay(RangeFrom(), RangeTo());
    const auto rounds = records_.FindRounds(RangeFrom(), RangeTo(), search);
    if (!list || !days || !rounds) {
        ShowRows({});
        ShowDays({});
        ShowRounds({});
        Notify(records_.LastError());
        return;
    }
    ShowRows(*list);
    ShowDays(*days);
    ShowRounds(*rounds);
}

void JournalRecordsWindow::ShowRounds(const JournalRecords::RoundList& list) {
    rounds_ = list.rounds;
    c_.roundList->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rounds_.size()));
    for (const AutoRoundEntry& round : rounds_) {
        QStringList cells;
        for (const std::string& cell : JournalRecords::RoundCells(round))
            cells.push_back(FromGbk(cell));
        items.push_back(new QTreeWidgetItem(cells));
    }
    c_.roundList->addTopLevelItems(items);
    for (int column = 0; column + 1 < c_.roundList->columnCount(); ++column)
        c_.roundList->resizeColumnToContents(column);
    const QString count = QString::number(rounds_.size());
    c_.roundSummary->setText(list.more
                                 ? QStringLiteral("只显示最新的 %1 轮，请缩小时间范围").arg(count)
                                 : QStringLiteral("共 %1 轮").arg(count));
    // The newest round's decisions at once.
    if (items.isEmpty()) {
        ShowDecisions(-1);
    } else {
        c_.roundList->setCurrentItem(items.front());
    }
}

void JournalRecordsWindow::ShowDecisions(int index) {
    c_.decisionList->clear();
    if (index < 0 || index >= static_cast<int>(rounds_.size())) return;
    const auto decisions = records_.Decisions(rounds_[index].id);
    if (!decisions) {
        Notify(records_.LastError());
        return;
    }
    QList<QTreeWidgetItem*> items;
    for (const AutoDecisionEntry& decision : *decisions) {
        QStringList cells;
        for (const std::string& cell : JournalRecords::DecisionCells(decision))
            cells.push_back(FromGbk(cell));
        items.push_back(new QTreeWidgetItem(cells));
    }
    c_.decisionList->addTopLevelItems(items);
    for (int column = 0; column + 1 < c_.decisionList->columnCount(); ++column)
        c_.decisionList->resizeColumnToContents(column);
}

void JournalRecordsWindow::ShowRows(const JournalRecords::RowList& list) {
    rows_ = list.rows;
    c_.rowList->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows_.size()));
    for (const JournalRecords::Row& row : rows_) {
        QStringList cells;
        for (const std::string& cell : JournalRecords::Cells(row))
            cells.push_back(FromGbk(cell));
        items.push_back(new QTreeWidgetItem(cells));
    }
    c_.rowList->addTopLevelItems(items);
    const QString count = QString::number(rows_.size());
    c_.summary->setText(list.more ? QStringLiteral("只显示最新的 %1 单，请缩小时间范围").arg(count)
                                  : QStringLiteral("共 %1 单").arg(count));
}

void JournalRecordsWindow::ShowDays(const std::vector<JournalRecords::DayCount>& days) {
    c_.dayList->clear();
    for (const JournalRecords::DayCount& day : days) {
        c_.dayList->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(day.day), QString::number(day.ordered),
                                 QString::number(day.shipped), QString::number(day.failed),
                                 QString::number(day.unknown), QString::number(day.lapsed)}));
    }
}

void JournalRecordsWindow::Export() {
    InFront([this] { AskAndExport(); });
}

void JournalRecordsWindow::AskAndExport() {
    if (rows_.empty()) {
        Notify(charset::Gbk("暂无记录可导出"));
        return;
    }
    const QString name = QStringLiteral("发货记录_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm")) +
                         QStringLiteral(".xlsx");
    const QString path = askExportPath_ ? askExportPath_(name) : QString();
    if (path.isEmpty()) return;
    ExportTo(path);
}

void JournalRecordsWindow::ExportTo(const QString& path) {
    InFront([this, &path] {
        if (rows_.empty()) {
            Notify(charset::Gbk("暂无记录可导出"));
            return;
        }
        OrderListTable table;
        table.headers = JournalRecords::Captions();
        table.rows.reserve(rows_.size());
        for (const JournalRecords::Row& row : rows_)
            table.rows.push_back(JournalRecords::Cells(row));
        SaveOrderList(path, table);
    });
}

}  // namespace tovanu
