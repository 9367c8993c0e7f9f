// The strip above the batch list (批量发货_筛选_背板): the filters "全部",
// "未完成", "失败", "结果未知", "登陆过期" and "已发货" and how many rows each
// holds (批量发货_筛选_计数_标签, "全部 12　未完成 4　失败 1　结果未知 1　登陆过期 0
// 已发货 6"). A filter
// hides the other rows in the view only: the model keeps every row, so the
// consignment loop, the export and the delete still see them all. Counts
// and hidden rows follow the rows as they are filled, removed or change
// their outcome.
#pragma once

#include <QWidget>
#include <vector>

#include "shipping/OutcomeFilter.h"

class QButtonGroup;
class QLabel;
class QRadioButton;
class QTreeView;

namespace tovanu {

class BatchOrderModel;

class OutcomeFilterBar : public QWidget {
    Q_OBJECT

public:
    OutcomeFilterBar(QWidget* parent, QTreeView* list, BatchOrderModel* orders);

    OutcomeFilter Filter() const { return filter_; }
    void SetFilter(OutcomeFilter filter);
    const OutcomeCounts& Counts() const { return counts_; }

    QRadioButton* Button(OutcomeFilter filter) const;
    QLabel* CountsLabel() const { return countsLabel_; }

private:
    // All rows again: after a fill or a removal.
    void Recount();
    // The rows whose outcome may have changed.
    void Update(int first, int last);
    void ShowCounts();
    void ApplyTo(int row);

    QTreeView* list_;
    BatchOrderModel* orders_;
    QButtonGroup* group_;
    QLabel* countsLabel_;
    OutcomeFilter filter_ = OutcomeFilter::kAll;
    OutcomeCounts counts_;
    // Each row's filter group as counted, to move it when its outcome changes.
    std::vector<OutcomeFilter> groups_;
};

}  // namespace tovanu
