#include "shop/ui/JournalRecordsWindow.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/Charset.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "journal/ResultGroup.h"
#include "shop/OrderListExport.h"
#include "shop/ui/BatchShippingWindow.h"
#include "shop/ui/SaveOrderList.h"

namespace tovanu {

namespace {

constexpr int kDefaultDays = 7;
// One width per column, by column index. A column added to JournalRecords without a width here
// would get 0.
constexpr int kColumnWidths[JournalRecords::kColumnCount] = {150, 300, 100, 140, 90,
                                                             60,  130, 220, 140};

// The parent owns the widget and deletes it, so the pointers kept in c_ are never deleted by hand.
template <typename T>
T* Make(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// The format stops at the minute, but the value set may still carry seconds; RangeFrom and RangeTo
// take them off.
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
    // Lets the view measure one row instead of all of them, which holds only while the rows are
    // equally high.
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

}  // namespace

// The default path question opens the dialog declared with the batch-shipping window.
// BuildControls must come before Query, which reads the pickers and fills the lists.
JournalRecordsWindow::JournalRecordsWindow(const ShipmentJournal& journal, QWidget* parent)
    : QDialog(parent),
      records_(journal),
      askExportPath_([this](const QString& name) { return AskOrderExportPath(this, name); }) {
    setObjectName(QStringLiteral("发货记录"));
    setWindowTitle(QStringLiteral("发货记录"));
    resize(1100, 600);
    BuildControls();
    Query();
}

JournalRecordsWindow::~JournalRecordsWindow() = default;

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
    for (int column = 0; column < JournalRecords::kColumnCount; ++column)
        c_.rowList->header()->resizeSection(column, kColumnWidths[column]);
    // The result columns named as every count names them.
    QStringList dayCaptions{QStringLiteral("日期"), QStringLiteral("下单")};
    for (const ResultGroup group :
         {ResultGroup::kShipped, ResultGroup::kFailed, ResultGroup::kUnknown, ResultGroup::kLapsed})
        dayCaptions.push_back(FromGbk(GroupName(group)));
    c_.dayList = MakeList(this, "发货记录_每日统计_列表框", dayCaptions);
    c_.dayList->setMaximumHeight(150);
    c_.summary = Make<QLabel>(this, "发货记录_合计_标签");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(c_.rowList, 1);
    layout->addWidget(c_.summary);
    layout->addWidget(c_.dayList);

    connect(c_.queryButton, &QPushButton::clicked, this, [this] { Query(); });
    connect(c_.exportButton, &QPushButton::clicked, this, [this] { Export(); });
}

// Cuts the start down to the full minute shown: 09:05:42 becomes 09:05:00, so an order placed at
// 09:05:10 is still in the range.
std::int64_t JournalRecordsWindow::RangeFrom() const {
    const QDateTime from = c_.fromPicker->dateTime();
    return from.toSecsSinceEpoch() - from.time().second();
}

// Cuts off the seconds and adds a minute, because the end is exclusive: 18:30:42 becomes 18:31:00,
// so the whole minute 18:30 is included.
std::int64_t JournalRecordsWindow::RangeTo() const {
    const QDateTime to = c_.toPicker->dateTime();
    return to.toSecsSinceEpoch() - to.time().second() + 60;
}

void JournalRecordsWindow::Query() {
    const std::string search = ToGbk(c_.searchBox->text().trimmed());
    const auto list = records_.Find(RangeFrom(), RangeTo(), search);
    // The day counts get the range but not the search text, so a search narrows the order rows and
    // leaves these counts as they are.
    const auto days = records_.CountByDay(RangeFrom(), RangeTo());
    // If either read fails, both lists are emptied, so results of an earlier query do not stand
    // beside the new range. rows_ is emptied too, and an export then has nothing to save.
    if (!list || !days) {
        ShowRows({});
        ShowDays({});
        Notify(records_.LastError());
        return;
    }
    ShowRows(*list);
    ShowDays(*days);
}

void JournalRecordsWindow::ShowRows(const JournalRecords::RowList& list) {
    // Kept before the list is filled, so that an export has the same rows in the same order as the
    // screen.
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
    // Adding the items in one call spares the view an update for each row.
    c_.rowList->addTopLevelItems(items);
    const QString count = QString::number(rows_.size());
    // When the result was cut short, the number is that of the rows returned, not of all matches,
    // so the text asks for a narrower range.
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
    // Checked before the path is asked for, so no dialog opens when there is nothing to save.
    if (rows_.empty()) {
        Notify(charset::Gbk("暂无记录可导出"));
        return;
    }
    // The name carries the time to the minute: on 9 March 2024 at 14:05 it is
    // 发货记录_20240309_1405.xlsx.
    const QString name = QStringLiteral("发货记录_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm")) +
                         QStringLiteral(".xlsx");
    // Without a path function the result is an empty path, which is treated like a cancelled
    // dialog.
    const QString path = askExportPath_ ? askExportPath_(name) : QString();
    if (path.isEmpty()) return;
    ExportTo(path);
}

void JournalRecordsWindow::ExportTo(const QString& path) {
    // Checked again because this method can also be called directly, without Export.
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
}

}  // namespace tovanu
