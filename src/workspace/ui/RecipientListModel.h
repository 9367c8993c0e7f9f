// The rows of the checked-address list: eight columns (row number, name,
// phone, province, city, district, street, order number) with a check box
// per row in column 0. Texts are kept as GBK and turned into QString only
// for the rows the view paints, so a list of 100,000 rows fills at once.
// A row that repeats an earlier one (same order number, or same name, phone
// and address) is shaded and names that row in its tooltip.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "workspace/RecipientLines.h"

namespace tovanu {

class RecipientListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 8;

    explicit RecipientListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Replaces every row; the new rows start checked.
    void SetRows(std::vector<RecipientRow> rows);
    // The same with the rows' repeats already found (FindDuplicateRows).
    void SetRows(std::vector<RecipientRow> rows, std::vector<int> duplicateOf);
    void Clear();
    const std::vector<RecipientRow>& Rows() const { return rows_; }
    // One entry per row.
    std::vector<bool> CheckedStates() const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    // Every checked row becomes unchecked and every other row checked.
    void InvertChecks();
    // Removes the rows whose entry in `remove` is true (one entry per row);
    // the row numbers of the rest follow their new places.
    void RemoveRows(const std::vector<bool>& remove);

    // The column's text of a row, GBK (column 0 is the 1-based row number).
    std::string CellText(int row, int column) const;

    // The index of the earlier row that `row` repeats, or -1.
    int DuplicateOf(int row) const;

private:
    std::vector<RecipientRow> rows_;
    std::vector<int> duplicateOf_;
    std::vector<char> checked_;
};

}  // namespace tovanu
