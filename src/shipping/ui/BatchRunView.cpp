#include "shipping/ui/BatchRunView.h"

#include <QApplication>
#include <QLabel>

#include "gui/QtText.h"
#include "shipping/ui/BatchOrderModel.h"

namespace tovanu {

void BatchRunView::ShowProgress(const std::string& gbkText) {
    if (window_) progress_->setText(FromGbk(gbkText));
}

bool BatchRunView::ShowOutcome(int row, const ConsignOutcome& outcome) {
    if (!window_) return false;
    orders_->SetOutcome(row, outcome.state, outcome.text);
    return true;
}

void BatchRunView::ShowRoundRows(std::vector<BatchOrderRow> rows) {
    if (window_) orders_->SetRows(std::move(rows));
}

void BatchRunView::AskForAttention() {
    if (window_) QApplication::alert(window_);
}

}  // namespace tovanu
