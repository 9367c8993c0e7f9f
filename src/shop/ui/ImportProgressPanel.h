// The small non-modal panel "订单获取进度" that shows a running import of the
// shop's orders over the main window, with its stop button "停止". Closing
// the panel asks for the stop too.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tovanu {

class ImportProgressPanel : public QDialog {
    Q_OBJECT

public:
    explicit ImportProgressPanel(QWidget* parent);

    // A new import: the stop is not asked for and the button is enabled.
    void Begin();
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
};

}  // namespace tovanu
