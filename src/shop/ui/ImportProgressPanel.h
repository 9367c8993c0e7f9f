// The small non-modal panel "订单获取进度" that shows a running import of the
// shop's orders over the main window, with its stop button "停止". Closing
// the panel (its close box, Escape) asks for the stop too. From Begin() to
// End() the import is the running work (RunningWork): the stop cuts the
// request in flight off at once, only the panel takes input, and a request
// that has not answered for a while shows on the panel's label.
#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace tovanu {

class RunningWork;

class ImportProgressPanel : public QDialog {
    Q_OBJECT

public:
    explicit ImportProgressPanel(QWidget* parent);
    ~ImportProgressPanel() override;

    // A new import: the stop is not asked for and the button is enabled.
    void Begin();
    // The import ended.
    void End();
    void SetText(const QString& text);
    bool StopRequested() const { return stopRequested_; }

    QLabel* Label() const { return label_; }
    QPushButton* StopButton() const { return stopButton_; }

public slots:
    void reject() override;

private:
    void RequestStop();

    QLabel* label_;
    QPushButton* stopButton_;
    bool stopRequested_ = false;
    std::unique_ptr<RunningWork> work_;
};

}  // namespace tovanu
