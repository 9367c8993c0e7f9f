/*
 * Fits a tree view's columns in two steps: measuring fills content_ with the width each column
 * needs, and Apply turns content_, the design widths and the viewport's width into section sizes.
 * Changes to the model's rows, the font or the style run both steps. A viewport resize runs only
 * the second, because the room changes and the texts do not. Small text changes take a shorter
 * path that can only raise content_, through a cache of widths by text.
 */
#include "gui/FittedColumns.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <utility>

#include "gui/ColumnWidths.h"

namespace tovanu {

namespace {

// Per column, this many of the longest cells are measured.
constexpr std::size_t kMeasuredPerColumn = 48;
// Per column, at most this many changed texts keep their measured widths.
constexpr qsizetype kRememberedPerColumn = 256;

}  // namespace

FittedColumns::FittedColumns(QTreeView* view, std::vector<int> design, CellLength length,
                             std::vector<bool> yields)
    : QObject(view),
      view_(view),
      design_(std::move(design)),
      length_(std::move(length)),
      yields_(std::move(yields)) {
    // Otherwise the header would stretch the last section itself and override the width that Apply
    // gives it.
    view->header()->setStretchLastSection(false);
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    QAbstractItemModel* model = view->model();
    connect(model, &QAbstractItemModel::modelReset, this, &FittedColumns::Refit);
    connect(model, &QAbstractItemModel::rowsInserted, this, &FittedColumns::Refit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FittedColumns::Refit);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // In Qt an empty role list means that any role may have changed, so only a list
                // that leaves out the display role can be skipped.
                if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)) return;
                // Rows 10 to 58 differ by 48 and cause a full refit; rows 10 to 57 are still
                // checked cell by cell.
                if (static_cast<std::size_t>(to.row() - from.row()) >= kMeasuredPerColumn) {
                    Refit();
                    return;
                }
                bool grew = false;
                for (int row = from.row(); row <= to.row(); ++row) {
                    for (int column = from.column(); column <= to.column(); ++column) {
                        if (column < 0 || static_cast<std::size_t>(column) >= content_.size())
                            continue;
                        const int width = CachedWidth(row, column);
                        // A shorter text never narrows the column here: content_ keeps its maximum
                        // until the next Refit.
                        if (width <= content_[static_cast<std::size_t>(column)]) continue;
                        content_[static_cast<std::size_t>(column)] = width;
                        grew = true;
                    }
                }
                if (grew) Apply();
            });
    Refit();
}

void FittedColumns::Refit() {
    MeasureAll();
    Apply();
}

// Asks the delegate that serves this cell, so the result is its whole size hint and not just the
// text's width. The font is taken from the view explicitly, since the option is initialised from
// the viewport.
int FittedColumns::MeasureCell(int row, int column) const {
    QAbstractItemModel* model = view_->model();
    QStyleOptionViewItem option;
    option.initFrom(view_->viewport());
    option.font = view_->font();
    option.fontMetrics = view_->fontMetrics();
    option.widget = view_;
    return view_->itemDelegateForIndex(model->index(row, column))
        ->sizeHint(option, model->index(row, column))
        .width();
}

int FittedColumns::CachedWidth(int row, int column) {
    // A list's changing cells repeat a few texts (a row's outcome, say), and
    // a cell's width follows from its text alone in these lists.
    QHash<QString, int>& widths = widths_[static_cast<std::size_t>(column)];
    const QString text = view_->model()->index(row, column).data().toString();
    if (const auto known = widths.constFind(text); known != widths.constEnd()) return *known;
    // A 257th distinct text empties the column's cache before it is stored, which bounds the
    // memory without tracking which entries are old.
    if (widths.size() >= kRememberedPerColumn) widths.clear();
    const int width = MeasureCell(row, column);
    widths.insert(text, width);
    return width;
}

void FittedColumns::MeasureAll() {
    if (view_ == nullptr) return;
    // CachedWidth indexes widths_ by column without a check, so it gets one empty hash per design
    // column here, the same count as content_.
    widths_.assign(design_.size(), {});
    QAbstractItemModel* model = view_->model();
    const int rows = model->rowCount();
    const int columns = static_cast<int>(design_.size());
    content_.assign(design_.size(), 0);
    std::vector<std::pair<std::size_t, int>> longest;  // (length, row)
    for (int column = 0; column < columns; ++column) {
        int& width = content_[static_cast<std::size_t>(column)];
        // The caption's width is the floor, which also covers a list without rows.
        width = view_->header()->sectionSizeHint(column);
        longest.clear();
        longest.reserve(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row)
            longest.emplace_back(length_(row, column), row);
        // Byte length only approximates drawn width, so several candidates are measured instead of
        // the single longest. Pairs compare by length first and then by row: (12, 3) comes before
        // (12, 1), and both before (9, 7).
        const std::size_t measured = std::min(kMeasuredPerColumn, longest.size());
        std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(measured),
                          longest.end(), [](const auto& a, const auto& b) { return a > b; });
        for (std::size_t i = 0; i < measured; ++i)
            width = std::max(width, MeasureCell(longest[i].second, column));
    }
}

void FittedColumns::Apply() {
    if (view_ == nullptr) return;
    const std::vector<int> widths =
        FitColumnWidths(design_, content_, view_->viewport()->width(), yields_);
    QHeaderView* header = view_->header();
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        if (header->sectionSize(column) != widths[static_cast<std::size_t>(column)])
            header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    }
}

bool FittedColumns::eventFilter(QObject* watched, QEvent* event) {
    if (view_ == nullptr) return QObject::eventFilter(watched, event);
    // The event is only observed: every path hands it on to the base class, so the view still
    // handles it.
    if (watched == view_->viewport() && event->type() == QEvent::Resize) Apply();
    // Texts are measured in the font the view shows them in, known for sure
    // only once it is polished and shown.
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::FontChange ||
                             event->type() == QEvent::StyleChange)) {
        Refit();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tovanu
