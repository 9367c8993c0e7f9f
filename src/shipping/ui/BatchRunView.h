// The batch window as a consignment run's view, and the rounds' view while
// it is open: the run may outlive the window (it goes away during a
// request), so every call first asks whether the window is there.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "shipping/ConsignmentSchedule.h"

class QLabel;

namespace tovanu {

class BatchOrderModel;

class BatchRunView : public ConsignmentScheduleView {
public:
    // `pause` waits between rows; false when the run is to end.
    BatchRunView(QWidget* window, std::function<bool(int milliseconds)> pause)
        : window_(window), pause_(std::move(pause)) {}
    // Where the progress and the rows show (the window's children).
    void Show(QLabel* progress, BatchOrderModel* orders) {
        progress_ = progress;
        orders_ = orders;
    }

    void ShowProgress(const std::string& gbkText) override;
    bool ShowOutcome(int row, const ConsignOutcome& outcome) override;
    bool Pause(int milliseconds) override { return window_ && pause_(milliseconds); }
    bool Gone() const override { return !window_; }
    void ShowRoundRows(std::vector<BatchOrderRow> rows) override;
    void AskForAttention() override;

private:
    QPointer<QWidget> window_;
    std::function<bool(int)> pause_;
    QLabel* progress_ = nullptr;
    BatchOrderModel* orders_ = nullptr;
};

}  // namespace tovanu
