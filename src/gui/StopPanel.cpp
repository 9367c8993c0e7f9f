/*
 * Ties a RunningWork to the panel's visible life: Begin() creates it and shows the panel, End()
 * destroys it and hides the panel. The button and closing the panel both go through RequestStop(),
 * which records the request and stops the work but leaves it in place until End() or the next
 * Begin().
 */
#include "gui/StopPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "gui/RunningWork.h"

namespace tovanu {

StopPanel::StopPanel(QWidget* parent, const QString& objectName, const QString& title)
    : QDialog(parent),
      label_(new QLabel(this)),
      stopButton_(new QPushButton(QStringLiteral("停止"), this)) {
    setObjectName(objectName);
    setWindowTitle(title);
    setModal(false);
    // Opaque throughout, its button strip too, whatever lies under it.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    label_->setObjectName(objectName + QStringLiteral("_标签"));
    label_->setMinimumWidth(260);
    stopButton_->setObjectName(objectName + QStringLiteral("_停止_按扭"));
    // Buttons in a QDialog are auto-default, so Enter could otherwise press this one.
    stopButton_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stopButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(buttons);
    connect(stopButton_, &QPushButton::clicked, this, [this] { RequestStop(); });
}

// Defined here because unique_ptr needs the complete RunningWork to delete it, and the header only
// declares that type.
StopPanel::~StopPanel() = default;

void StopPanel::Begin(const QString& text) {
    stopRequested_ = false;
    stopButton_->setEnabled(true);
    label_->setText(text);
    // Ends an earlier work first; assignment alone would construct the new one while the old still
    // existed.
    work_.reset();
    work_ = std::make_unique<RunningWork>(std::vector<QWidget*>{this}, this, label_);
    adjustSize();
    CentreOnWindow();
    show();
    // Shown, the frame is known.
    CentreOnWindow();
}

void StopPanel::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A longer text widens the panel: it stays centred.
    if (isVisible()) CentreOnWindow();
}

void StopPanel::CentreOnWindow() {
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr) return;
    // move() places the frame: frames centred on frames.
    const QRect over = owner->frameGeometry();
    const QSize mine = frameGeometry().size();
    // With the owner's frame at x 100 and 1000 wide, a panel 300 wide goes to 100 + 700 / 2 = 450.
    move(over.x() + (over.width() - mine.width()) / 2,
         over.y() + (over.height() - mine.height()) / 2);
}

void StopPanel::End() {
    work_.reset();
    hide();
}

// The flag outlasts End(), so a caller can still ask afterwards; with no work left, setting it is
// all that happens.
void StopPanel::RequestStop() {
    stopRequested_ = true;
    stopButton_->setEnabled(false);
    if (work_) work_->Stop();
}

// QDialog sends Escape and the window's close button here, so both count as a stop.
void StopPanel::reject() {
    RequestStop();
    QDialog::reject();
}

}  // namespace tovanu
