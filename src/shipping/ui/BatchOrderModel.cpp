#include "shipping/ui/BatchOrderModel.h"

#include <QColor>

#include "gui/QtText.h"

namespace tovanu {

BatchOrderModel::BatchOrderModel(QObject* parent) : QAbstractTableModel(parent) {}

int BatchOrderModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BatchOrderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

std::string BatchOrderModel::CellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return {};
    if (column == 0) return std::to_string(row + 1);
    return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void BatchOrderModel::SetCellText(int row, int column, std::string gbk) {
    if (row < 0 || row >= rowCount() || column <= 0 || column >= kColumnCount) return;
    rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = std::move(gbk);
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void BatchOrderModel::SetOutcome(int row, std::optional<ConsignState> state, std::string gbk) {
    if (row < 0 || row >= rowCount()) return;
    BatchOrderRow& changed = rows_[static_cast<std::size_t>(row)];
    changed.outcome = state;
    changed.cells[kSyncColumn] = std::move(gbk);
    const QModelIndex cell = index(row, kSyncColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ForegroundRole});
}

std::optional<ConsignState> BatchOrderModel::Outcome(int row) const {
    if (row < 0 || row >= rowCount()) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].outcome;
}

QColor BatchOrderModel::OutcomeColour(std::optional<ConsignState> state) {
    if (!state) return QColor(0x75, 0x75, 0x75);  // waiting: grey
    switch (*state) {
        case ConsignState::kShipped:
            return QColor(0x1B, 0x7F, 0x2A);  // green
        case ConsignState::kFailed:
            return QColor(0xC6, 0x28, 0x28);  // red
        case ConsignState::kUnknown:
        case ConsignState::kLoginExpired:
            return QColor(0xB2, 0x6A, 0x00);  // amber
        case ConsignState::kNotAwaiting:
        case ConsignState::kStopped:  // nothing was posted: it waits again
            break;
    }
    return QColor(0x75, 0x75, 0x75);
}

QVariant BatchOrderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // The sync column's colour says the outcome at a glance, beside its text.
    if (role == Qt::ForegroundRole && index.column() == kSyncColumn)
        return OutcomeColour(Outcome(index.row()));
    // The tooltip shows a text that its column's width cuts short.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (index.column() == 0) return QString::number(index.row() + 1);
    return FromGbk(CellText(index.row(), index.column()));
}

QString BatchOrderModel::Caption(int column) {
    static const QString captions[kColumnCount] = {
        QStringLiteral("ID"),       QStringLiteral("订单编号"), QStringLiteral("礼品名称"),
        QStringLiteral("快递名称"), QStringLiteral("快递单号"), QStringLiteral("商家订单号"),
        QStringLiteral("收货信息"), QStringLiteral("下单时间"), QStringLiteral("订单状态"),
        QStringLiteral("发货状态")};
    return column >= 0 && column < kColumnCount ? captions[column] : QString();
}

OrderListTable BatchOrderModel::Table() const {
    OrderListTable table;
    for (int column = 0; column < kColumnCount; ++column)
        table.headers.push_back(ToGbk(Caption(column)));
    table.rows.reserve(rows_.size());
    for (int row = 0; row < rowCount(); ++row) {
        auto& cells = table.rows.emplace_back();
        for (int column = 0; column < kColumnCount; ++column)
            cells.push_back(CellText(row, column));
    }
    return table;
}

int BatchOrderModel::DesignWidth(int column) {
    return column == 0 ? 50 : 100;
}

QVariant BatchOrderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kColumnCount) return {};
    return Caption(section);
}

void BatchOrderModel::SetRows(std::vector<BatchOrderRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void BatchOrderModel::RemoveRows(const std::vector<bool>& remove) {
    beginResetModel();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i < remove.size() && remove[i]) continue;
        if (kept != i) rows_[kept] = std::move(rows_[i]);
        ++kept;
    }
    rows_.resize(kept);
    endResetModel();
}

}  // namespace tovanu
