#include "shop/ui/ImportProgressPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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

void ImportProgressPanel::Begin() {
    stopRequested_ = false;
    stopButton_->setEnabled(true);
}

void ImportProgressPanel::SetText(const QString& text) {
    label_->setText(text);
}

void ImportProgressPanel::RequestStop() {
    stopRequested_ = true;
    stopButton_->setEnabled(false);
}

void ImportProgressPanel::reject() {
    RequestStop();
    QDialog::reject();
}

}  // namespace tovanu
