/*
 * Builds a small fixed-size dialog with one input line and a confirm button. Ask runs it modally;
 * a click on the button reaches OnConfirm, which stores the domain through WriteSiteDomain,
 * notifies the user and closes the window. A domain that could not be written stays in
 * unstoredDomain_, from where Ask returns it.
 */
#include "gui/DomainBindingWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/Charset.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsFiles.h"

namespace tovanu {

DomainBindingWindow::DomainBindingWindow(std::filesystem::path runDirectory, QWidget* parent)
    : QDialog(parent), runDirectory_(std::move(runDirectory)) {
    setWindowTitle(QStringLiteral("域名绑定"));
    setFixedSize(358, 102);

    label_ = new QLabel(QStringLiteral("域名"), this);
    label_->setObjectName(QStringLiteral("标签1"));
    label_->setGeometry(8, 24, 32, 24);

    domainBox_ = new QLineEdit(this);
    domainBox_->setObjectName(QStringLiteral("域名绑定_编辑框"));
    domainBox_->setGeometry(40, 24, 216, 32);

    confirmButton_ = new QPushButton(QStringLiteral("确认"), this);
    confirmButton_->setObjectName(QStringLiteral("域名绑定_按钮"));
    confirmButton_->setGeometry(264, 24, 80, 32);
    connect(confirmButton_, &QPushButton::clicked, this, &DomainBindingWindow::OnConfirm);
}

std::string DomainBindingWindow::Ask(const std::filesystem::path& runDirectory) {
    DomainBindingWindow window(runDirectory);
    window.exec();
    // Copied out before the window is destroyed; empty as well when the window was closed without
    // confirming.
    return window.UnstoredDomain();
}

void DomainBindingWindow::OnConfirm() {
    const std::string domain = ToGbk(domainBox_->text());
    unstoredDomain_.clear();
    if (!domain.empty()) {
        ProfileFile mainFile(MainSettingsPath(runDirectory_));
        if (WriteSiteDomain(mainFile, domain)) {
            Notify(charset::Gbk("已绑定，如错误请修改config.ini里的域名"));
        } else {
            unstoredDomain_ = domain;
            Notify(charset::Gbk(kUnstoredDomainMessage));
        }
    } else {
        Notify(charset::Gbk("请输入要绑定的域名"));
    }
    // Closes after an empty entry too, so another try needs a new window.
    accept();
}

}  // namespace tovanu
