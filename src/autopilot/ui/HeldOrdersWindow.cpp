#include "autopilot/ui/HeldOrdersWindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <memory>

#include "autopilot/FullAuto.h"
#include "data/Charset.h"
#include "gui/MainWindow.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"

namespace tovanu {

namespace {

enum Column { kOrder, kLine, kReason, kWhen, kColumns };

std::int64_t Now(const FullAutoWindowParts& parts) {
    return parts.now ? parts.now() : static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

HeldOrdersWindow::HeldOrdersWindow(FullAutoWindowParts parts, QWidget* parent)
    : QDialog(parent), parts_(std::move(parts)), list_(parts_.journal) {
    setObjectName(QStringLiteral("待处理"));
    setWindowTitle(QStringLiteral("待处理"));
    setModal(false);
    BuildControls();
    Refresh();
    if (parts_.full != nullptr) {
        FullAuto* full = parts_.full;
        roundRunning_ = full->RoundRunning();
        // A round that ended may have held orders or settled them. 全自动
        // may go before this window (the program's end): the watch ends
        // itself at the first change after the window went.
        auto id = std::make_shared<int>(0);
        *id = full->Watch([full, id, alive = std::weak_ptr<HeldOrdersWindow*>(self_)] {
            const auto window = alive.lock();
            if (!window || *window == nullptr) {
                full->Unwatch(*id);
                return;
            }
            (*window)->RoundChanged();
        });
    }
}

HeldOrdersWindow::~HeldOrdersWindow() {
    *self_ = nullptr;
}

void HeldOrdersWindow::RoundChanged() {
    const bool running = parts_.full->RoundRunning();
    const bool ended = roundRunning_ && !running;
    roundRunning_ = running;
    if (ended) Refresh();
}

void HeldOrdersWindow::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    c_.rowList = new QTreeWidget(this);
    c_.rowList->setObjectName(QStringLiteral("待处理_列表框"));
    c_.rowList->setColumnCount(kColumns);
    c_.rowList->setHeaderLabels({QStringLiteral("订单号"), QStringLiteral("收货信息"),
                                 QStringLiteral("原因"), QStringLiteral("时间")});
    c_.rowList->setRootIsDecorated(false);
    c_.rowList->setUniformRowHeights(true);
    c_.rowList->setAllColumnsShowFocus(true);
    c_.rowList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c_.rowList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c_.rowList->setMinimumSize(900, 320);
    c_.rowList->header()->resizeSection(kOrder, 170);
    c_.rowList->header()->resizeSection(kLine, 400);
    c_.rowList->header()->resizeSection(kReason, 180);
    layout->addWidget(c_.rowList);

    auto* bottom = new QHBoxLayout;
    c_.status = new QLabel(this);
    c_.status->setObjectName(QStringLiteral("待处理_状态_标签"));
    c_.orderButton = new QPushButton(QStringLiteral("手动下单"), this);
    c_.orderButton->setObjectName(QStringLiteral("待处理_手动下单_按扭"));
    c_.orderButton->setAutoDefault(false);
    c_.dismissButton = new QPushButton(QStringLiteral("忽略"), this);
    c_.dismissButton->setObjectName(QStringLiteral("待处理_忽略_按扭"));
    c_.dismissButton->setAutoDefault(false);
    bottom->addWidget(c_.status, 1);
    bottom->addWidget(c_.orderButton);
    bottom->addWidget(c_.dismissButton);
    layout->addLayout(bottom);

    connect(c_.orderButton, &QPushButton::clicked, this, [this] { OrderByHand(); });
    connect(c_.dismissButton, &QPushButton::clicked, this, [this] { Dismiss(); });
}

void HeldOrdersWindow::Refresh() {
    // The orders chosen before stay chosen.
    QSet<QString> chosen;
    for (const QTreeWidgetItem* item : c_.rowList->selectedItems())
        chosen.insert(item->text(kOrder));
    const QString current =
        c_.rowList->currentItem() ? c_.rowList->currentItem()->text(kOrder) : QString();

    const std::string message = list_.Refresh();
    c_.rowList->clear();
    for (const HeldOrderEntry& row : list_.Rows()) {
        auto* item = new QTreeWidgetItem(c_.rowList);
        item->setText(kOrder, FromGbk(row.tradeId));
        item->setText(kLine, FromGbk(row.line));
        item->setToolTip(kLine, FromGbk(row.line));
        item->setText(kReason, FromGbk(row.reason));
        item->setToolTip(kReason, FromGbk(row.reason));
        item->setText(kWhen, FromGbk(HeldOrderList::WhenText(row.at)));
        if (chosen.contains(item->text(kOrder))) item->setSelected(true);
        if (item->text(kOrder) == current) {
            c_.rowList->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }
    c_.status->setText(message.empty() ? QStringLiteral("共%1单").arg(list_.Rows().size())
                                       : FromGbk(message));
}

std::vector<std::size_t> HeldOrdersWindow::ChosenRows() const {
    std::vector<std::size_t> rows;
    for (QTreeWidgetItem* item : c_.rowList->selectedItems()) {
        const int index = c_.rowList->indexOfTopLevelItem(item);
        if (index >= 0) rows.push_back(static_cast<std::size_t>(index));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void HeldOrdersWindow::OrderByHand() {
    const std::vector<std::size_t> rows = ChosenRows();
    if (rows.empty()) {
        Notify(charset::Gbk("请先选择要下单的订单"));
        return;
    }
    if (parts_.mainWindow == nullptr) return;
    QPlainTextEdit* box = parts_.mainWindow->Controls().addressBox;
    // After what the box holds, on a line of their own.
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    const QString before = box->toPlainText();
    if (!before.isEmpty() && !before.endsWith(QLatin1Char('\n'))) {
        cursor.insertText(QStringLiteral("\n"));
    }
    cursor.insertText(FromGbkLines(list_.Lines(rows)));
    Notify(HeldOrderList::ManualText(rows.size()));
}

void HeldOrdersWindow::Dismiss() {
    const std::vector<std::size_t> rows = ChosenRows();
    if (rows.empty()) {
        Notify(charset::Gbk("请先选择要忽略的订单"));
        return;
    }
    if (!Confirm(charset::Gbk("确定忽略选中的") + std::to_string(rows.size()) +
                 charset::Gbk("个订单？忽略后全自动不再处理它们"))) {
        return;
    }
    const std::string message = list_.Dismiss(rows, Now(parts_));
    c_.rowList->clear();
    Refresh();
    if (!message.empty()) Notify(message);
}

void HeldOrdersWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Refresh();
}

void HeldOrdersWindow::done(int result) {
    QDialog::done(result);
    setObjectName(QString());
    deleteLater();
}

}  // namespace tovanu
