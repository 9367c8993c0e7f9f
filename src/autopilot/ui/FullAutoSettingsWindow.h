// The window "全自动设置": the gift type and sender address (the member
// site's lists as the main window holds them; "请先登陆会员" without a member
// login), the per-order price cap and the daily budget in 元, the interval,
// the working hours and 开启全自动; "保存" keeps them (FullAutoForm). Its
// part 通知 lists the group robots with 添加, 删除 and "测试通知", which
// sends one message on a worker thread and shows the robot's own answer
// while the window goes on answering. "待处理" opens the held orders.
// Not modal: the main window stays usable beside it.
#pragma once

#include <QDialog>
#include <memory>

#include "autopilot/FullAutoForm.h"
#include "autopilot/RobotList.h"
#include "autopilot/RobotTrial.h"
#include "autopilot/ui/FullAutoWindowParts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTreeWidget;

namespace tovanu {

struct FullAutoSettingsControls {
    QComboBox* giftList = nullptr;      // 全自动设置_礼品类型_组合框
    QComboBox* senderList = nullptr;    // 全自动设置_发货地址_组合框
    QLabel* memberNotice = nullptr;     // 全自动设置_会员提示_标签 "请先登陆会员"
    QLineEdit* priceCap = nullptr;      // 全自动设置_单价上限_编辑框 (元)
    QLineEdit* dailyBudget = nullptr;   // 全自动设置_每日预算_编辑框 (元)
    QSpinBox* interval = nullptr;       // 全自动设置_间隔_调节框 (分钟)
    QTimeEdit* startTime = nullptr;     // 全自动设置_开始时间_时间框
    QTimeEdit* endTime = nullptr;       // 全自动设置_结束时间_时间框
    QCheckBox* onBox = nullptr;         // 全自动设置_开启_选择框 "开启全自动"
    QPushButton* saveButton = nullptr;  // 全自动设置_保存_按扭 "保存"
    QPushButton* heldButton = nullptr;  // 全自动设置_待处理_按扭 "待处理"
    QLabel* status = nullptr;           // 全自动设置_状态_标签
    QTreeWidget* robotList = nullptr;   // 全自动设置_机器人_列表框
    QComboBox* robotKind = nullptr;     // 全自动设置_机器人类型_组合框
    QLineEdit* robotAddress = nullptr;  // 全自动设置_机器人地址_编辑框
    QLineEdit* robotSecret = nullptr;  // 全自动设置_机器人密钥_编辑框 (a password box)
    QPushButton* addRobot = nullptr;   // 全自动设置_添加机器人_按扭 "添加"
    QPushButton* removeRobot = nullptr;  // 全自动设置_删除机器人_按扭 "删除"
    QPushButton* testRobot = nullptr;    // 全自动设置_测试通知_按扭 "测试通知"
    QLabel* testResult = nullptr;        // 全自动设置_测试结果_标签
};

class FullAutoSettingsWindow : public QDialog {
    Q_OBJECT

public:
    FullAutoSettingsWindow(FullAutoWindowParts parts, QWidget* parent = nullptr);
    ~FullAutoSettingsWindow() override;

    const FullAutoSettingsControls& Controls() const { return c_; }

    // "保存".
    void Save();
    // 添加, 删除 and 测试通知 of the robots.
    void AddRobot();
    void RemoveRobot();
    void TestRobot();
    // "待处理".
    void OpenHeldOrders();
    // Closing (the close box, Esc) ends the window; a test send under way
    // ends first, out of sight.
    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    // The lists from the main window's, the saved choice selected.
    void FillChoices();
    void ShowEntries(const FullAutoEntries& entries);
    FullAutoEntries ReadEntries() const;
    void ShowRobots();
    void ShowTestAnswer(const RobotSendResult& answer);
    std::string ChosenRecord(const QComboBox* list, const std::vector<std::string>* records,
                             const std::string& saved) const;

    FullAutoWindowParts parts_;
    FullAutoForm form_;
    RobotList robots_;
    std::unique_ptr<RobotTrial> trial_;
    FullAutoSettingsControls c_;
    bool memberShown_ = false;  // the lists show the member site's items
    bool closing_ = false;      // closed during a test send: gone once it ends
};

}  // namespace tovanu
