// A small non-modal panel over the main window for one member-site request
// that may wait long (the order-number lookup, an order placement): what
// runs, and its "停止". From Begin() to End() the request is the running
// work (RunningWork): "停止" or closing the panel cuts it off at once, only
// the panel takes input meanwhile, and a request that has not answered for
// a while shows on the panel's label ("会员站暂无应答，已等待12秒…").
#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace tovanu {

class RunningWork;

class StopPanel : public QDialog {
    Q_OBJECT

public:
    StopPanel(QWidget* parent, const QString& objectName, const QString& title);
    ~StopPanel() override;

    // Shows the panel with `text`, centred on its parent's window; the
    // request that follows is the running work.
    void Begin(const QString& text);
    // Hides the panel; the work ended.
    void End();
    // True once "停止" was clicked or the panel closed since Begin().
    bool StopRequested() const { return stopRequested_; }

    QLabel* Label() const { return label_; }
    QPushButton* StopButton() const { return stopButton_; }

public slots:
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RequestStop();
    void CentreOnWindow();

    QLabel* label_;
    QPushButton* stopButton_;
    bool stopRequested_ = false;
    std::unique_ptr<RunningWork> work_;
};

}  // namespace tovanu
