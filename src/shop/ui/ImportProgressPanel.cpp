#include "shop/ui/ImportProgressPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/RunningWork.h"

namespace tovanu {

ImportProgressPanel::ImportProgressPanel(QWidget* parent)
    : QDialog(parent),
      label_(new QLabel(this)),
      stopButton_(new QPushButton(QStringLiteral("停止"), this)) {
    setObjectName(QStringLiteral("订单获取进度"));
    setWindowTitle(QStringLiteral("订单获取"));
    setModal(false);
    label_->setObjectName(QStringLiteral("订单获取_进度_标签"));
    label_->setMinimumWidth(260);
    stopButton_->setObjectName(QStringLiteral("订单获取_停止_按扭"));
    stopButton_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stopButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addLayout(buttons);
    connect(stopButton_, &QPushButton::clicked, this, [this] { RequestStop(); });
}

ImportProgressPanel::~ImportProgressPanel() = default;

void ImportProgressPanel::Begin() {
    stopRequested_ = false;
    stopButton_->setEnabled(true);
    work_.reset();
    work_ = std::make_unique<RunningWork>(std::vector<QWidget*>{this}, this, label_);
}

void ImportProgressPanel::End() {
    work_.reset();
}

void ImportProgressPanel::SetText(const QString& text) {
    label_->setText(text);
}

void ImportProgressPanel::RequestStop() {
    stopRequested_ = true;
    stopButton_->setEnabled(false);
    if (work_) work_->Stop();
}

void ImportProgressPanel::reject() {
    RequestStop();
    QDialog::reject();
}

}  // namespace tovanu
