#include "shipping/ui/OutcomeFilterBar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTreeView>
#include <algorithm>

#include "gui/QtText.h"
#include "shipping/ui/BatchOrderModel.h"

namespace tovanu {

namespace {

struct FilterChoice {
    OutcomeFilter filter;
    const char* name;
    const char* text;
};

constexpr FilterChoice kChoices[] = {
    {OutcomeFilter::kAll, "批量发货_筛选_全部", "全部"},
    {OutcomeFilter::kUnfinished, "批量发货_筛选_未完成", "未完成"},
    {OutcomeFilter::kFailed, "批量发货_筛选_失败", "失败"},
    {OutcomeFilter::kUnknown, "批量发货_筛选_结果未知", "结果未知"},
    {OutcomeFilter::kLapsed, "批量发货_筛选_登陆过期", "登陆过期"},
    {OutcomeFilter::kShipped, "批量发货_筛选_已发货", "已发货"},
};

// A state standing for the group, to count a row by its group.
std::optional<ConsignState> StateOf(OutcomeFilter group) {
    if (group == OutcomeFilter::kShipped) return ConsignState::kShipped;
    if (group == OutcomeFilter::kFailed) return ConsignState::kFailed;
    if (group == OutcomeFilter::kUnknown) return ConsignState::kUnknown;
    if (group == OutcomeFilter::kLapsed) return ConsignState::kLoginExpired;
    return std::nullopt;
}

}  // namespace

OutcomeFilterBar::OutcomeFilterBar(QWidget* parent, QTreeView* list, BatchOrderModel* orders)
    : QWidget(parent),
      list_(list),
      orders_(orders),
      group_(new QButtonGroup(this)),
      countsLabel_(new QLabel(this)) {
    setObjectName(QStringLiteral("批量发货_筛选_背板"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(new QLabel(QStringLiteral("显示："), this));
    for (const FilterChoice& choice : kChoices) {
        auto* button = new QRadioButton(QString::fromUtf8(choice.text), this);
        button->setObjectName(QString::fromUtf8(choice.name));
        group_->addButton(button, static_cast<int>(choice.filter));
        layout->addWidget(button);
    }
    Button(OutcomeFilter::kAll)->setChecked(true);
    layout->addSpacing(16);
    countsLabel_->setObjectName(QStringLiteral("批量发货_筛选_计数_标签"));
    // Wide enough for any count, and fixed: a new count is painted without
    // the bar being laid out again for every row a run finishes.
    const OutcomeCounts widest{999999, 999999, 999999, 999999, 999999, 999999};
    countsLabel_->setFixedSize(
        countsLabel_->fontMetrics().horizontalAdvance(FromGbk(OutcomeCountsText(widest))) + 8,
        countsLabel_->sizeHint().height());
    layout->addWidget(countsLabel_);
    layout->addStretch();
    connect(group_, &QButtonGroup::idClicked, this,
            [this](int id) { SetFilter(static_cast<OutcomeFilter>(id)); });
    connect(orders_, &QAbstractItemModel::modelReset, this, [this] { Recount(); });
    connect(orders_, &QAbstractItemModel::rowsRemoved, this, [this] { Recount(); });
    connect(orders_, &QAbstractItemModel::rowsInserted, this, [this] { Recount(); });
    connect(orders_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                Update(topLeft.row(), bottomRight.row());
            });
    Recount();
}

QRadioButton* OutcomeFilterBar::Button(OutcomeFilter filter) const {
    return static_cast<QRadioButton*>(group_->button(static_cast<int>(filter)));
}

void OutcomeFilterBar::SetFilter(OutcomeFilter filter) {
    filter_ = filter;
    if (QRadioButton* button = Button(filter); button && !button->isChecked())
        button->setChecked(true);
    for (int row = 0; row < static_cast<int>(groups_.size()); ++row)
        ApplyTo(row);
}

void OutcomeFilterBar::ApplyTo(int row) {
    const bool hide =
        filter_ != OutcomeFilter::kAll && groups_[static_cast<std::size_t>(row)] != filter_;
    if (list_->isRowHidden(row, {}) != hide) list_->setRowHidden(row, {}, hide);
}

void OutcomeFilterBar::Recount() {
    counts_ = {};
    groups_.clear();
    const int rows = orders_->rowCount();
    groups_.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const std::optional<ConsignState> state = orders_->Outcome(row);
        groups_.push_back(OutcomeGroup(state));
        counts_.Add(state);
    }
    // A reset forgets which rows the view hid.
    for (int row = 0; row < rows; ++row)
        ApplyTo(row);
    ShowCounts();
}

void OutcomeFilterBar::Update(int first, int last) {
    if (static_cast<int>(groups_.size()) != orders_->rowCount()) return Recount();
    bool changed = false;
    for (int row = std::max(first, 0); row <= last && row < orders_->rowCount(); ++row) {
        const OutcomeFilter group = OutcomeGroup(orders_->Outcome(row));
        OutcomeFilter& counted = groups_[static_cast<std::size_t>(row)];
        if (group == counted) continue;
        counts_.Add(StateOf(counted), -1);
        counts_.Add(StateOf(group));
        counted = group;
        ApplyTo(row);
        changed = true;
    }
    if (changed) ShowCounts();
}

void OutcomeFilterBar::ShowCounts() {
    countsLabel_->setText(FromGbk(OutcomeCountsText(counts_)));
}

}  // namespace tovanu
