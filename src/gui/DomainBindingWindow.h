// The window that asks for the member-site domain and stores it as
// [配置] 域名 of RunDirectory/Config.ini.
#pragma once

#include <QDialog>
#include <filesystem>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tovanu {

// Shown when Config.ini cannot be written (UTF-8).
inline constexpr char kUnstoredDomainMessage[] =
    "程序目录无法写入，域名没有保存到config.ini，只在本次运行中有效。";

class DomainBindingWindow : public QDialog {
    Q_OBJECT

public:
    explicit DomainBindingWindow(std::filesystem::path runDirectory, QWidget* parent = nullptr);

    // Shows the window modally; returns UnstoredDomain() once it has closed.
    static std::string Ask(const std::filesystem::path& runDirectory);

    // The confirmed domain when it could not be written; empty otherwise.
    const std::string& UnstoredDomain() const { return unstoredDomain_; }

private slots:
    void OnConfirm();

private:
    std::filesystem::path runDirectory_;
    QLabel* label_;
    QLineEdit* domainBox_;
    QPushButton* confirmButton_;
    std::string unstoredDomain_;
};

}  // namespace tovanu
