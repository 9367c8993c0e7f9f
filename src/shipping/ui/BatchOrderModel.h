// The rows of the batch-shipping order list: ten columns (row number, gift
// order number, gift name, courier, tracking number, marketplace order
// number, recipient, order time, order status, sync state). Texts are kept
// as GBK and turned into QString only for the cells the view paints, so a
// list of 10,000 rows fills at once.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shipping/BatchOrderRow.h"
#include "shipping/OrderListExport.h"

namespace tovanu {

class BatchOrderModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 10;
    static constexpr int kTrackingColumn = 4;
    static constexpr int kSyncColumn = 9;

    explicit BatchOrderModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRows(std::vector<BatchOrderRow> rows);
    const std::vector<BatchOrderRow>& Rows() const { return rows_; }
    // Removes the rows whose entry in `remove` is true (one entry per row);
    // the row numbers of the rest follow their new places.
    void RemoveRows(const std::vector<bool>& remove);

    // The cell's text, GBK; column 0 is the 1-based row number, "" outside.
    std::string CellText(int row, int column) const;
    void SetCellText(int row, int column, std::string gbk);
    // Sets the sync cell and the consignment state behind it.
    void SetOutcome(int row, std::optional<ConsignState> state, std::string gbk);
    std::optional<ConsignState> Outcome(int row) const;

    // The sync column's text colour for a row in this state (none: waiting):
    // shipped green, failed red, unknown and login lapsed amber, the rest
    // grey. Always beside the text, never instead of it.
    static QColor OutcomeColour(std::optional<ConsignState> state);

    // The rows as the export writes them, under the column captions.
    OrderListTable Table() const;

    // Column captions and design widths, in column order.
    static QString Caption(int column);
    static int DesignWidth(int column);

private:
    std::vector<BatchOrderRow> rows_;
};

}  // namespace tovanu
