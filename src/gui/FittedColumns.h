// Keeps a list's columns as wide as their texts, up to the room its viewport
// has (see FitColumnWidths): the design widths are the minimum and the last
// column takes the rest. The content widths are measured when the rows are
// replaced, inserted or removed, and grow when a cell's text changes; the
// widths follow every change of the viewport's width.
//
// A list of 100,000 rows is not measured cell by cell: `length` gives each
// cell's length in bytes (cheap, no conversion), and per column only the
// longest cells are measured through the view's delegate.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

class QTreeView;

namespace tovanu {

class FittedColumns : public QObject {
    Q_OBJECT

public:
    using CellLength = std::function<std::size_t(int row, int column)>;

    // The view's model is set; `design` holds one width per column, `yields`
    // marks the columns that give back room first (see FitColumnWidths).
    // Owned by the view.
    FittedColumns(QTreeView* view, std::vector<int> design, CellLength length,
                  std::vector<bool> yields = {});

    // Measures every column again and applies the widths.
    void Refit();
    // The widths the texts need (at least the captions'), one per column.
    const std::vector<int>& ContentWidths() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MeasureAll();
    int MeasureCell(int row, int column) const;
    int CachedWidth(int row, int column);
    void Apply();

    QPointer<QTreeView> view_;
    std::vector<int> design_;
    CellLength length_;
    std::vector<bool> yields_;
    std::vector<int> content_;
    // Widths of changed cells by their text, per column; emptied when every
    // column is measured again (the font may have changed).
    std::vector<QHash<QString, int>> widths_;
};

}  // namespace tovanu
