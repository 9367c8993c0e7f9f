/*
 * Feeds the address list view from three parallel vectors: the rows, their tick states and the
 * index of the earlier row each one repeats. SetRows and RemoveRows change all three inside a
 * model reset, so they have equal lengths whenever the view reads them. Tick changes go through
 * SetChecked or InvertChecks, which emit dataChanged with the check state role; the page listens
 * for that role to refresh its price. Repeats are worked out over all rows, whether ticked or not.
 */
#include "workspace/ui/RecipientListModel.h"

#include <QColor>

#include "gui/QtText.h"
#include "workspace/RecipientDuplicates.h"

namespace tovanu {

namespace {

// Column 0 has no field and would fall into the default with column 7, so callers must handle it
// first.
const std::string& Field(const RecipientRow& row, int column) {
    switch (column) {
        case 1:
            return row.name;
        case 2:
            return row.phone;
        case 3:
            return row.province;
        case 4:
            return row.city;
        case 5:
            return row.district;
        case 6:
            return row.street;
        default:
            return row.orderNumber;
    }
}

}  // namespace

RecipientListModel::RecipientListModel(QObject* parent) : QAbstractTableModel(parent) {}

int RecipientListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecipientListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

std::string RecipientListModel::CellText(int row, int column) const {
    // Out-of-range cells give an empty string, so the column-width callback can ask for any cell.
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return {};
    if (column == 0) return std::to_string(row + 1);
    return Field(rows_[static_cast<std::size_t>(row)], column);
}

QVariant RecipientListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == 0) return QString::number(index.row() + 1);
        return FromGbk(Field(rows_[static_cast<std::size_t>(index.row())], index.column()));
    }
    if (role == Qt::CheckStateRole && index.column() == 0) {
        return IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    }
    // Reached for every column, so the whole row is shaded and has the tooltip, not just the
    // number cell.
    const int first = DuplicateOf(index.row());
    if (first >= 0 && role == Qt::BackgroundRole) return QColor(255, 220, 200);
    if (first >= 0 && role == Qt::ToolTipRole) {
        return QStringLiteral("与第 %1 行重复").arg(first + 1);
    }
    return {};
}

bool RecipientListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    // The view's click on a check box arrives here; SetChecked stores it and sends the signal.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags RecipientListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant RecipientListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must match the column numbers in Field.
    static const QString headers[kColumnCount] = {QStringLiteral("序号(点击反选)"),
                                                  QStringLiteral("姓名"),
                                                  QStringLiteral("电话"),
                                                  QStringLiteral("省"),
                                                  QStringLiteral("市"),
                                                  QStringLiteral("区"),
                                                  QStringLiteral("详细地址"),
                                                  QStringLiteral("订单编号")};
    return section >= 0 && section < kColumnCount ? headers[section] : QVariant();
}

void RecipientListModel::SetRows(std::vector<RecipientRow> rows) {
    // Found in a statement of its own, before the move: as arguments of one call, the two could be
    // evaluated in either order and the search might see emptied rows.
    std::vector<int> duplicateOf = FindDuplicateRows(rows);
    SetRows(std::move(rows), std::move(duplicateOf));
}

void RecipientListModel::SetRows(std::vector<RecipientRow> rows, std::vector<int> duplicateOf) {
    beginResetModel();
    rows_ = std::move(rows);
    checked_.assign(rows_.size(), 1);
    duplicateOf_ = std::move(duplicateOf);
    // Brings the list to one entry per row whatever the caller passed: missing entries become -1
    // and extra ones are cut off.
    duplicateOf_.resize(rows_.size(), -1);
    endResetModel();
}

void RecipientListModel::Clear() {
    SetRows({});
}

std::vector<bool> RecipientListModel::CheckedStates() const {
    return std::vector<bool>(checked_.begin(), checked_.end());
}

bool RecipientListModel::IsChecked(int row) const {
    return row >= 0 && row < rowCount() && checked_[static_cast<std::size_t>(row)] != 0;
}

void RecipientListModel::SetChecked(int row, bool checked) {
    if (row < 0 || row >= rowCount()) return;
    checked_[static_cast<std::size_t>(row)] = checked ? 1 : 0;
    // Only the tick cell is reported, as nothing else in the row depends on the tick.
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void RecipientListModel::InvertChecks() {
    // Without rows the last index below would be row -1, which is invalid.
    if (rows_.empty()) return;
    for (char& state : checked_)
        state = state ? 0 : 1;
    // One signal covers the whole column, so listeners run once and not once per row.
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

// Closes the gaps in place, with `kept` as the next free slot. For remove = {false, true, false},
// row 0 stays, row 2 moves to slot 1 and both vectors shrink to 2. Ticks travel with their rows.
void RecipientListModel::RemoveRows(const std::vector<bool>& remove) {
    beginResetModel();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Rows beyond the end of `remove` are kept.
        if (i < remove.size() && remove[i]) continue;
        // Skips moving a row onto itself while nothing has been removed yet.
        if (kept != i) {
            rows_[kept] = std::move(rows_[i]);
            checked_[kept] = checked_[i];
        }
        ++kept;
    }
    rows_.resize(kept);
    checked_.resize(kept);
    // The old entries are indexes from before the removal, and the row they name may be gone. If
    // rows 0 and 2 were the same and row 0 is removed, the survivor repeats nothing.
    duplicateOf_ = FindDuplicateRows(rows_);
    endResetModel();
}

int RecipientListModel::DuplicateOf(int row) const {
    // The result is 0-based; the tooltip adds 1 to match the number column.
    return row >= 0 && row < rowCount() ? duplicateOf_[static_cast<std::size_t>(row)] : -1;
}

}  // namespace tovanu
