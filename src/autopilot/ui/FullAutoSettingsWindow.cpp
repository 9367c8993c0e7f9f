#include "autopilot/ui/FullAutoSettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "autopilot/FullAuto.h"
#include "autopilot/FullAutoSettings.h"
#include "autopilot/ui/OpenFullAutoWindows.h"
#include "data/Charset.h"
#include "gui/MainWindow.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "member/MemberApi.h"

namespace tovanu {

namespace {

// Item data of a list entry that stands for the saved choice while the
// member site's lists are not at hand.
constexpr int kSavedChoice = -1;

constexpr RobotKind kKinds[] = {RobotKind::WeCom, RobotKind::DingTalk, RobotKind::Feishu};

template <typename T>
T* Make(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = Make<QPushButton>(parent, name);
    button->setText(QString::fromUtf8(text));
    button->setAutoDefault(false);
    return button;
}

QTimeEdit* MakeTime(QWidget* parent, const char* name) {
    auto* edit = Make<QTimeEdit>(parent, name);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

QTime TimeOf(int minute) {
    return QTime((minute / 60) % 24, minute % 60);
}

int MinuteOf(const QTime& time) {
    return time.hour() * 60 + time.minute();
}

}  // namespace

FullAutoSettingsWindow::FullAutoSettingsWindow(FullAutoWindowParts parts, QWidget* parent)
    : QDialog(parent),
      parts_(std::move(parts)),
      form_(*parts_.full),
      robots_(*parts_.full),
      trial_(std::make_unique<RobotTrial>()) {
    setObjectName(QStringLiteral("全自动设置"));
    setWindowTitle(QStringLiteral("全自动设置"));
    setModal(false);
    BuildControls();
    FillChoices();
    ShowEntries(form_.Entries());
    ShowRobots();
}

FullAutoSettingsWindow::~FullAutoSettingsWindow() {
    // The send under way ends within its short limit; its answer is dropped.
    trial_.reset();
}

void FullAutoSettingsWindow::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* limits = new QGroupBox(QStringLiteral("全自动"), this);
    auto* form = new QFormLayout(limits);
    c_.memberNotice = Make<QLabel>(limits, "全自动设置_会员提示_标签");
    c_.giftList = Make<QComboBox>(limits, "全自动设置_礼品类型_组合框");
    c_.senderList = Make<QComboBox>(limits, "全自动设置_发货地址_组合框");
    c_.senderList->setMinimumContentsLength(30);
    c_.senderList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c_.priceCap = Make<QLineEdit>(limits, "全自动设置_单价上限_编辑框");
    c_.dailyBudget = Make<QLineEdit>(limits, "全自动设置_每日预算_编辑框");
    c_.interval = Make<QSpinBox>(limits, "全自动设置_间隔_调节框");
    c_.interval->setRange(FullAutoSettings::kMinInterval, FullAutoSettings::kMaxInterval);
    c_.interval->setSuffix(QStringLiteral(" 分钟"));
    c_.startTime = MakeTime(limits, "全自动设置_开始时间_时间框");
    c_.endTime = MakeTime(limits, "全自动设置_结束时间_时间框");
    c_.onBox = Make<QCheckBox>(limits, "全自动设置_开启_选择框");
    c_.onBox->setText(QStringLiteral("开启全自动"));
    auto* hours = new QHBoxLayout;
    hours->addWidget(c_.startTime);
    hours->addWidget(new QLabel(QStringLiteral("至"), limits));
    hours->addWidget(c_.endTime);
    hours->addStretch();
    form->addRow(c_.memberNotice);
    form->addRow(QStringLiteral("礼品类型"), c_.giftList);
    form->addRow(QStringLiteral("发货地址"), c_.senderList);
    form->addRow(QStringLiteral("单价上限（元）"), c_.priceCap);
    form->addRow(QStringLiteral("每日预算（元）"), c_.dailyBudget);
    form->addRow(QStringLiteral("间隔"), c_.interval);
    form->addRow(QStringLiteral("工作时间"), hours);
    form->addRow(c_.onBox);
    layout->addWidget(limits);

    auto* notice = new QGroupBox(QStringLiteral("通知"), this);
    auto* robots = new QVBoxLayout(notice);
    c_.robotList = Make<QTreeWidget>(notice, "全自动设置_机器人_列表框");
    c_.robotList->setColumnCount(3);
    c_.robotList->setHeaderLabels(
        {QStringLiteral("类型"), QStringLiteral("地址"), QStringLiteral("密钥")});
    c_.robotList->setRootIsDecorated(false);
    c_.robotList->setUniformRowHeights(true);
    c_.robotList->setAllColumnsShowFocus(true);
    c_.robotList->setMinimumWidth(520);
    c_.robotList->header()->resizeSection(0, 80);
    c_.robotList->header()->resizeSection(1, 360);
    robots->addWidget(c_.robotList);
    auto* entry = new QHBoxLayout;
    c_.robotKind = Make<QComboBox>(notice, "全自动设置_机器人类型_组合框");
    for (const RobotKind kind : kKinds)
        c_.robotKind->addItem(FromGbk(RobotKindName(kind)), static_cast<int>(kind));
    c_.robotAddress = Make<QLineEdit>(notice, "全自动设置_机器人地址_编辑框");
    c_.robotAddress->setPlaceholderText(QStringLiteral("机器人地址（Webhook）"));
    c_.robotSecret = Make<QLineEdit>(notice, "全自动设置_机器人密钥_编辑框");
    c_.robotSecret->setEchoMode(QLineEdit::Password);
    c_.robotSecret->setPlaceholderText(QStringLiteral("密钥（加签）"));
    entry->addWidget(c_.robotKind);
    entry->addWidget(c_.robotAddress, 1);
    entry->addWidget(c_.robotSecret);
    robots->addLayout(entry);
    auto* robotButtons = new QHBoxLayout;
    c_.addRobot = MakeButton(notice, "全自动设置_添加机器人_按扭", "添加");
    c_.removeRobot = MakeButton(notice, "全自动设置_删除机器人_按扭", "删除");
    c_.testRobot = MakeButton(notice, "全自动设置_测试通知_按扭", "测试通知");
    c_.testResult = Make<QLabel>(notice, "全自动设置_测试结果_标签");
    c_.testResult->setWordWrap(true);
    robotButtons->addWidget(c_.addRobot);
    robotButtons->addWidget(c_.removeRobot);
    robotButtons->addWidget(c_.testRobot);
    robotButtons->addWidget(c_.testResult, 1);
    robots->addLayout(robotButtons);
    layout->addWidget(notice);

    auto* bottom = new QHBoxLayout;
    c_.status = Make<QLabel>(this, "全自动设置_状态_标签");
    c_.heldButton = MakeButton(this, "全自动设置_待处理_按扭", "待处理");
    c_.saveButton = MakeButton(this, "全自动设置_保存_按扭", "保存");
    bottom->addWidget(c_.status, 1);
    bottom->addWidget(c_.heldButton);
    bottom->addWidget(c_.saveButton);
    layout->addLayout(bottom);

    connect(c_.saveButton, &QPushButton::clicked, this, [this] { Save(); });
    connect(c_.heldButton, &QPushButton::clicked, this, [this] { OpenHeldOrders(); });
    connect(c_.addRobot, &QPushButton::clicked, this, [this] { AddRobot(); });
    connect(c_.removeRobot, &QPushButton::clicked, this, [this] { RemoveRobot(); });
    connect(c_.testRobot, &QPushButton::clicked, this, [this] { TestRobot(); });
}

void FullAutoSettingsWindow::FillChoices() {
    const FullAutoSettings& saved = parts_.full->Settings();
    const bool member = parts_.memberApi != nullptr && !parts_.memberApi->GetUserName().empty();
    const MainWindowControls* main = parts_.mainWindow ? &parts_.mainWindow->Controls() : nullptr;
    c_.memberNotice->setText(member ? QString() : QStringLiteral("请先登陆会员"));
    c_.memberNotice->setVisible(!member);

    // The names the main window's list shows, each with its record; without
    // them, the saved choice as it is.
    const auto fill = [&](QComboBox* list, const QComboBox* source,
                          const std::vector<std::string>* records, const std::string& savedRecord,
                          const std::string& savedName, const char* idKey) {
        list->clear();
        if (member && source != nullptr && records != nullptr) {
            for (int i = 0; i < source->count(); ++i) {
                const int k = source->itemData(i).toInt();
                if (k < 1 || static_cast<std::size_t>(k) > records->size()) continue;
                list->addItem(source->itemText(i), k - 1);
            }
        }
        const bool fromSite = list->count() > 0;
        list->setEnabled(fromSite);
        if (fromSite) {
            list->setCurrentIndex(
                list->findData(FullAutoForm::FindRecord(*records, savedRecord, idKey)));
            return fromSite;
        }
        if (!savedRecord.empty()) list->addItem(FromGbk(savedName), kSavedChoice);
        list->setCurrentIndex(savedRecord.empty() ? -1 : 0);
        return fromSite;
    };
    const bool gifts = fill(c_.giftList, main ? main->giftList : nullptr, parts_.giftRecords,
                            saved.giftRecord, saved.GiftName(), "item_id");
    const bool senders =
        fill(c_.senderList, main ? main->senderList : nullptr, parts_.senderRecords,
             saved.senderRecord, saved.SenderName(), "address_id");
    memberShown_ = gifts && senders;
}

void FullAutoSettingsWindow::ShowEntries(const FullAutoEntries& e) {
    c_.priceCap->setText(FromGbk(e.priceCapText));
    c_.dailyBudget->setText(FromGbk(e.dailyBudgetText));
    c_.interval->setValue(e.intervalMinutes);
    c_.startTime->setTime(TimeOf(e.startMinute));
    c_.endTime->setTime(TimeOf(e.endMinute));
    c_.onBox->setChecked(e.on);
}

std::string FullAutoSettingsWindow::ChosenRecord(const QComboBox* list,
                                                 const std::vector<std::string>* records,
                                                 const std::string& saved) const {
    if (list->currentIndex() < 0) return {};
    const int k = list->currentData().toInt();
    if (k == kSavedChoice) return saved;
    if (records == nullptr || k < 0 || static_cast<std::size_t>(k) >= records->size()) return {};
    return (*records)[static_cast<std::size_t>(k)];
}

FullAutoEntries FullAutoSettingsWindow::ReadEntries() const {
    const FullAutoSettings& saved = parts_.full->Settings();
    FullAutoEntries e;
    e.giftRecord = ChosenRecord(c_.giftList, parts_.giftRecords, saved.giftRecord);
    e.senderRecord = ChosenRecord(c_.senderList, parts_.senderRecords, saved.senderRecord);
    e.priceCapText = ToGbk(c_.priceCap->text().trimmed());
    e.dailyBudgetText = ToGbk(c_.dailyBudget->text().trimmed());
    e.intervalMinutes = c_.interval->value();
    e.startMinute = MinuteOf(c_.startTime->time());
    e.endMinute = MinuteOf(c_.endTime->time());
    e.on = c_.onBox->isChecked();
    return e;
}

void FullAutoSettingsWindow::Save() {
    const FullAutoForm::Outcome outcome =
        form_.Save(ReadEntries(), [](const std::string& question) { return Confirm(question); });
    if (!outcome.message.empty()) {
        c_.status->clear();
        Notify(outcome.message);
        return;
    }
    c_.onBox->setChecked(outcome.on);
    c_.status->setText(FromGbk(outcome.status));
}

void FullAutoSettingsWindow::ShowRobots() {
    c_.robotList->clear();
    for (const RobotSetting& robot : robots_.Robots()) {
        auto* row = new QTreeWidgetItem(c_.robotList);
        row->setText(0, FromGbk(RobotKindName(robot.kind)));
        row->setText(1, FromGbk(robot.webhook));
        row->setText(2, FromGbk(RobotList::SecretMark(robot)));
    }
    if (c_.robotList->topLevelItemCount() > 0)
        c_.robotList->setCurrentItem(c_.robotList->topLevelItem(0));
}

void FullAutoSettingsWindow::AddRobot() {
    const auto kind = static_cast<RobotKind>(c_.robotKind->currentData().toInt());
    const std::string message =
        robots_.Add(kind, ToGbk(c_.robotAddress->text().trimmed()), ToGbk(c_.robotSecret->text()));
    ShowRobots();
    if (!message.empty()) {
        Notify(message);
        return;
    }
    c_.robotAddress->clear();
    c_.robotSecret->clear();
    // The robot just added is the one a test goes to.
    const int last = c_.robotList->topLevelItemCount() - 1;
    if (last >= 0) c_.robotList->setCurrentItem(c_.robotList->topLevelItem(last));
}

void FullAutoSettingsWindow::RemoveRobot() {
    const int index = c_.robotList->indexOfTopLevelItem(c_.robotList->currentItem());
    const std::string message =
        robots_.Remove(index < 0 ? robots_.Robots().size() : static_cast<std::size_t>(index));
    ShowRobots();
    if (!message.empty()) Notify(message);
}

void FullAutoSettingsWindow::TestRobot() {
    const int index = c_.robotList->indexOfTopLevelItem(c_.robotList->currentItem());
    if (index < 0 || static_cast<std::size_t>(index) >= robots_.Robots().size()) {
        Notify(charset::Gbk("请先选择一个机器人"));
        return;
    }
    const RobotSetting robot = robots_.Robots()[static_cast<std::size_t>(index)];
    QPointer<FullAutoSettingsWindow> self(this);
    const bool started = trial_->Start(robot, [self](const RobotSendResult& answer) {
        // From the worker: the answer goes to the window's own thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, answer] {
                if (self) self->ShowTestAnswer(answer);
            },
            Qt::QueuedConnection);
    });
    if (!started) return;
    c_.testRobot->setEnabled(false);
    c_.testResult->setText(FromGbk(RobotTrial::WaitText()));
}

void FullAutoSettingsWindow::ShowTestAnswer(const RobotSendResult& answer) {
    c_.testRobot->setEnabled(true);
    c_.testResult->setText(FromGbk(RobotTrial::AnswerText(answer)));
    if (closing_) deleteLater();
}

void FullAutoSettingsWindow::OpenHeldOrders() {
    OpenHeldOrdersWindow(parts_);
}

void FullAutoSettingsWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A member login made meanwhile brings the member site's lists.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !memberShown_) {
        FillChoices();
    }
}

void FullAutoSettingsWindow::done(int result) {
    QDialog::done(result);
    // Closed (its close box, Esc) for good: the next opening makes a new window with what is kept.
    setObjectName(QString());
    if (trial_->Running()) {
        closing_ = true;
    } else {
        deleteLater();
    }
}

}  // namespace tovanu
