// The windows 全自动设置 and 待处理 through the program's wiring, against the
// simulator: opened from the main window's strip, driven by clicks and keys
// through the window system's queue; what they keep read back from
// Config.ini and the journal, what the robot received from the simulator.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <qpa/qwindowsysteminterface.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QWindow>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeBrowserPane.h"
#include "GuiTestSupport.h"
#include "app/ProcessObjects.h"
#include "app/Program.h"
#include "autopilot/Autopilot.h"
#include "autopilot/ui/FullAutoSettingsWindow.h"
#include "autopilot/ui/HeldOrdersWindow.h"
#include "data/Charset.h"
#include "gui/GuiPumpHooks.h"
#include "gui/QtText.h"
#include "gui/StartupSequence.h"
#include "journal/ShipmentJournal.h"
#include "settings/SettingsFiles.h"
#include "shop/MarketRouting.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

using charset::Gbk;

// --- input as the window system delivers it

// A left click at `at` of `widget` (its middle by default), queued in the
// window system's queue, then the queue run.
void Click(QWidget* widget, std::optional<QPoint> at = std::nullopt,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr) << "the window is not shown: " << widget->objectName().toStdString()
                               << " in " << top->objectName().toStdString() << " "
                               << top->metaObject()->className();
    const QPoint point = at ? *at : widget->rect().center();
    const QPointF local = widget->mapTo(top, point);
    const QPointF global = top->mapToGlobal(local.toPoint());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, modifiers);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, modifiers);
    QCoreApplication::processEvents();
}

// A key pressed and released in the window of `widget` (its focus widget
// takes it), then the queue run.
void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = {}) {
    QWindow* window = widget->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::processEvents();
}

// ASCII typed key by key.
void Type(QWidget* widget, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        const QChar ch = QLatin1Char(*c);
        Press(widget, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
    }
}

// Clicked into, everything selected, `text` typed over it.
void TypeOver(QWidget* box, const char* text) {
    Click(box);
    Press(box, Qt::Key_A, Qt::ControlModifier);
    if (*text == '\0') Press(box, Qt::Key_Delete);
    Type(box, text);
}

// "HHmm" typed into a time box: to its start, the hours selected, the
// digits typed (a full section moves on to the next).
void TypeTime(QTimeEdit* box, const char* digits) {
    Click(box, QPoint(4, box->height() / 2));
    Press(box, Qt::Key_Home);
    Press(box, Qt::Key_Right, Qt::ShiftModifier);
    Press(box, Qt::Key_Right, Qt::ShiftModifier);
    Type(box, digits);
}

// The `index`-th entry of a drop-down list, chosen in its popup by keys.
void Choose(QComboBox* list, int index) {
    Click(list);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "the list did not open";
    Press(popup, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        Press(popup, Qt::Key_Down);
    Press(popup, Qt::Key_Return);
}

// The row `row` of a list clicked (with `modifiers`, Ctrl to add it).
void ClickRow(QTreeWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    Click(list->viewport(), list->visualItemRect(item).center(), modifiers);
}

std::vector<std::vector<std::string>> Shown(const QTreeWidget* list) {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        auto& cells = rows.emplace_back();
        for (int column = 0; column < list->columnCount(); ++column)
            cells.push_back(ToGbk(list->topLevelItem(row)->text(column)));
    }
    return rows;
}

std::string Record(const JsonDocument& reply, const std::string& key, const std::string& id) {
    const JsonDocument items = reply.GetObject("list");
    for (int i = 0; i < items.GetCount(""); ++i) {
        const JsonDocument item = items.GetArrayItem(i);
        if (item.GetText(key) == id) return item.ToJson();
    }
    return {};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A port that takes connections and never answers.
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class FullAutoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
        ASSERT_TRUE(sim_.Start());
        PrepareRunDirectory(run_.Path());
        std::filesystem::create_directories(run_.Path() / "config" / "tmp");
        Start();
    }

    // The program started again as a new process would: its objects anew,
    // no member logged in.
    void Restart() {
        program_.reset();
        EndMarketRouting();
        Start();
    }

    void TearDown() override {
        program_.reset();
        EndMarketRouting();
    }

    void Start() {
        program_.reset();
        objects_ = std::make_unique<ProcessObjects>(run_.Path());
        objects_->siteDomain = sim_.MemberDomain();
        ASSERT_TRUE(RouteMarketTo(objects_->shopClient->Hosts(), "127.0.0.1", sim_.MarketPort(),
                                  sim_.CaFile()));
        program_ = std::make_unique<Program>(
            *objects_, run_.Path(),
            [](QWidget* parent) { return new test::FakeBrowserPane(parent); },
            ProgramHooks{{}, [this] { return now_; }});
        program_->Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program_->Window()));
    }

    const MainWindowControls& C() { return program_->Window().Controls(); }
    FullAuto& Full() { return program_->Background().Full(); }

    // The member logged in on the main window, as the seller does.
    void LogIn() {
        C().accountBox->setText(QStringLiteral("demo"));
        C().passwordBox->setText(QStringLiteral("demo123"));
        Click(C().loginButton);
        ASSERT_EQ(notes_.messages, std::vector<std::string>{Gbk("用户登陆成功")});
        notes_.messages.clear();
    }

    // The strip's 全自动设置.
    FullAutoSettingsWindow* OpenSettings() {
        Click(C().fullAutoSettingsButton);
        auto* window = program_->Window().findChild<FullAutoSettingsWindow*>(
            QStringLiteral("全自动设置"), Qt::FindDirectChildrenOnly);
        EXPECT_NE(window, nullptr) << "全自动设置 did not open";
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }
    // Its close box; the window is gone afterwards.
    void CloseWindow(QWidget* window) {
        test::QueueCloseRequest(window);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    HeldOrdersWindow* OpenHeld(FullAutoSettingsWindow* settings) {
        Click(settings->Controls().heldButton);
        auto* window = program_->Window().findChild<HeldOrdersWindow*>(QStringLiteral("待处理"),
                                                                       Qt::FindDirectChildrenOnly);
        EXPECT_NE(window, nullptr) << "待处理 did not open";
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    // The limits typed in: the first gift (洗衣粉(100g)) and the first sender.
    void FillLimits(FullAutoSettingsWindow* w, const char* cap = "2.00",
                    const char* budget = "100.00", const char* start = "0930",
                    const char* end = "2200") {
        const FullAutoSettingsControls& c = w->Controls();
        Choose(c.giftList, 0);
        Choose(c.senderList, 0);
        TypeOver(c.priceCap, cap);
        TypeOver(c.dailyBudget, budget);
        TypeOver(c.interval, "15");
        TypeTime(c.startTime, start);
        TypeTime(c.endTime, end);
    }

    // A picture of `window` for test-output/.
    static void SavePicture(QWidget* window, const char* name) {
        const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
        QDir().mkpath(output);
        EXPECT_TRUE(window->grab().save(output + "/" + name, "PNG"));
    }

    std::string ConfigIni() { return test::ReadFile(MainSettingsPath(run_.Path())); }

    std::string RobotUrl(const std::string& robot) {
        return "http://127.0.0.1:" + std::to_string(sim_.MemberPort()) + "/robot/" + robot +
               "?access_token=t1";
    }
    // A robot added in the window: its kind's entry, its address and secret typed.
    void AddRobot(FullAutoSettingsWindow* w, int kind, const std::string& url, const char* secret) {
        const FullAutoSettingsControls& c = w->Controls();
        Choose(c.robotKind, kind);
        TypeOver(c.robotAddress, url.c_str());
        TypeOver(c.robotSecret, secret);
        Click(c.addRobot);
    }

    GuiPumpHooks hooks_;
    sim::Simulator sim_;
    test::TempRunDirectory run_;
    test::RecordingNotifier notes_;
    ScopedNotifier scoped_{notes_};
    std::unique_ptr<ProcessObjects> objects_;
    std::unique_ptr<Program> program_;
    std::int64_t now_ = static_cast<std::int64_t>(std::time(nullptr));
};

constexpr char kSenderName[] =
    "义乌礼品仓,13800000001,浙江省 金华市 义乌市 福田街道商城大道88号,322000";

// The limits saved, then read back from Config.ini by a window opened anew
// and by the program started again (without a member login: the saved
// choice shown, and "请先登陆会员").
TEST_F(FullAutoWindows, SettingsSavedAndReadBackAfterReopen) {
    LogIn();
    FullAutoSettingsWindow* w = OpenSettings();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("全自动设置"));
    EXPECT_FALSE(w->Controls().memberNotice->isVisible());
    std::vector<std::string> gifts;
    for (int i = 0; i < w->Controls().giftList->count(); ++i)
        gifts.push_back(ToGbk(w->Controls().giftList->itemText(i)));
    EXPECT_EQ(gifts,
              (std::vector<std::string>{Gbk("洗衣粉(100g)"), Gbk("抽纸(单包)"), Gbk("小圆镜")}));
    FillLimits(w);
    Click(w->Controls().saveButton);
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_TRUE(notes_.questions.empty());
    EXPECT_EQ(ToGbk(w->Controls().status->text()), Gbk("设置已保存"));

    // The file as the member site's lists gave the items.
    const std::string gift = Record(objects_->memberApi->GetGiftTypes(), "item_id", "11");
    const std::string sender =
        Record(objects_->memberApi->GetSenderAddresses(), "address_id", "101");
    ASSERT_FALSE(gift.empty());
    const std::string ini = ConfigIni();
    for (const std::string& line :
         {Gbk("[全自动]\r\n"), Gbk("开启=0\r\n"), Gbk("礼品=") + gift + "\r\n",
          Gbk("发货地址=") + sender + "\r\n", Gbk("单价上限=200\r\n"), Gbk("每日预算=10000\r\n"),
          Gbk("间隔=15\r\n"), Gbk("开始时间=09:30\r\n"), Gbk("结束时间=22:00\r\n")}) {
        EXPECT_TRUE(Contains(ini, line)) << charset::GbkToUtf8(line) << " missing";
    }

    const auto expectShown = [](FullAutoSettingsWindow* shown, const char* senderName) {
        const FullAutoSettingsControls& c = shown->Controls();
        EXPECT_EQ(c.giftList->currentText(), QStringLiteral("洗衣粉(100g)"));
        EXPECT_EQ(c.senderList->currentText(), QString::fromUtf8(senderName));
        EXPECT_EQ(c.priceCap->text(), QStringLiteral("2.00"));
        EXPECT_EQ(c.dailyBudget->text(), QStringLiteral("100.00"));
        EXPECT_EQ(c.interval->value(), 15);
        EXPECT_EQ(c.startTime->time(), QTime(9, 30));
        EXPECT_EQ(c.endTime->time(), QTime(22, 0));
        EXPECT_FALSE(c.onBox->isChecked());
    };
    CloseWindow(w);
    w = OpenSettings();
    ASSERT_NE(w, nullptr);
    expectShown(w, kSenderName);

    Restart();
    w = OpenSettings();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Controls().memberNotice->isVisible());
    EXPECT_EQ(w->Controls().memberNotice->text(), QStringLiteral("请先登陆会员"));
    expectShown(w, "义乌礼品仓");
    // Saved again as it stands, the choice kept.
    Click(w->Controls().saveButton);
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_TRUE(Contains(ConfigIni(), Gbk("礼品=") + gift + "\r\n"));
}

struct BadValue {
    const char* name;
    const char* cap;
    const char* budget;
    const char* start;
    const char* end;
    const char* message;
};

void PrintTo(const BadValue& bad, std::ostream* out) {
    *out << bad.name;
}

class FullAutoBadValues : public FullAutoWindows, public ::testing::WithParamInterface<BadValue> {};

// A bad value refused with its message, and nothing kept.
TEST_P(FullAutoBadValues, RefusedWithItsMessage) {
    const BadValue& bad = GetParam();
    LogIn();
    FullAutoSettingsWindow* w = OpenSettings();
    ASSERT_NE(w, nullptr);
    FillLimits(w, bad.cap, bad.budget, bad.start, bad.end);
    Click(w->Controls().onBox, QPoint(6, w->Controls().onBox->height() / 2));
    Click(w->Controls().saveButton);
    EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk(bad.message)});
    EXPECT_TRUE(notes_.questions.empty());
    EXPECT_FALSE(Full().On());
    EXPECT_FALSE(Contains(ConfigIni(), Gbk("单价上限=")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullAutoBadValues,
    ::testing::Values(
        BadValue{"ZeroCap", "0", "100", "0930", "2200", "单价上限须大于0元"},
        BadValue{"CapNotMoney", "2.5.0", "100", "0930", "2200", "单价上限请填写金额（元），如2.00"},
        BadValue{"CapThreeDecimals", "2.005", "100", "0930", "2200",
                 "单价上限请填写金额（元），如2.00"},
        BadValue{"BudgetEmpty", "2.00", "", "0930", "2200", "每日预算请填写金额（元），如100.00"},
        BadValue{"BudgetBelowCap", "5.00", "2.00", "0930", "2200", "每日预算不能少于单价上限"},
        BadValue{"HoursReversed", "2.00", "100", "2300", "0800", "工作时间的开始须早于结束"}),
    [](const ::testing::TestParamInfo<BadValue>& info) { return std::string(info.param.name); });

// 开启全自动 ticked and 保存: the limits shown once, word for word; yes turns
// 全自动 on (and the strip shows it), another 保存 asks nothing; no leaves it off.
TEST_F(FullAutoWindows, TurningOnAsksOnceWithTheLimits) {
    LogIn();
    FullAutoSettingsWindow* w = OpenSettings();
    ASSERT_NE(w, nullptr);
    FillLimits(w);
    const FullAutoSettingsControls& c = w->Controls();
    Click(c.onBox, QPoint(6, c.onBox->height() / 2));
    ASSERT_TRUE(c.onBox->isChecked());

    notes_.answer = false;
    Click(c.saveButton);
    const std::string limits =
        Gbk("开启全自动后，程序将按以下限制自动下单并发货：\n"
            "礼品：洗衣粉(100g)（￥1.50）\n"
            "发货地址：义乌礼品仓\n"
            "单价上限：￥2.00\n"
            "每日预算：￥100.00\n"
            "间隔：15分钟\n"
            "工作时间：09:30-22:00\n"
            "确定开启？");
    EXPECT_EQ(notes_.questions, std::vector<std::string>{limits});
    EXPECT_FALSE(Full().On());
    EXPECT_FALSE(c.onBox->isChecked());
    EXPECT_EQ(ToGbk(c.status->text()), Gbk("设置已保存，全自动未开启"));
    EXPECT_TRUE(Contains(ConfigIni(), Gbk("开启=0\r\n")));

    notes_.questions.clear();
    notes_.answer = true;
    Click(c.onBox, QPoint(6, c.onBox->height() / 2));
    Click(c.saveButton);
    EXPECT_EQ(notes_.questions, std::vector<std::string>{limits});
    EXPECT_TRUE(Full().On());
    EXPECT_TRUE(c.onBox->isChecked());
    EXPECT_EQ(ToGbk(c.status->text()), Gbk("设置已保存，全自动已开启"));
    EXPECT_TRUE(Contains(ConfigIni(), Gbk("开启=1\r\n")));
    EXPECT_TRUE(C().fullAutoStatus->isVisible());
    SavePicture(w, "full-auto-settings.png");

    Click(c.saveButton);
    EXPECT_EQ(notes_.questions.size(), 1u) << "asked again while on";
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_TRUE(Full().On());

    // Unticked and saved: off, without a question.
    Click(c.onBox, QPoint(6, c.onBox->height() / 2));
    Click(c.saveButton);
    EXPECT_EQ(notes_.questions.size(), 1u);
    EXPECT_FALSE(Full().On());
    EXPECT_EQ(ToGbk(c.status->text()), Gbk("设置已保存，全自动已关闭"));
}

// The seller's whole setup through the windows, then 全自动's first round
// against both simulators: three good new orders and one whose address
// lacks its district (its imported line has no address); a budget of 3.00 at 1.50 a gift. Two are
// ordered and charged once, the third good one is held "今日预算已用完", the bad one with its
// check's message; 待处理 lists both, the strip tells the round.
TEST_F(FullAutoWindows, FirstRoundOrdersWhatTheBudgetCoversAndHoldsTheRest) {
    LogIn();
    objects_->shopCookie.logisticsCookie =
        sim_.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
    objects_->shopCookie.tradeCookie = objects_->shopCookie.logisticsCookie;
    // The seeded orders are not awaiting shipment: only this test's are.
    for (const sim::MarketOrder& order : sim_.MarketOrders().All())
        sim_.MarketOrders().SetState(order.orderNumber, sim::MarketOrderState::kClosed);
    std::vector<std::string> good;
    for (const sim::MarketOrder& order : sim_.ArriveNewOrders(3))
        good.push_back(order.orderNumber);
    const std::string bad = "3561201999999999001";
    sim_.MarketOrders().Add({bad, "赵六", "13600136000", "江苏省", "南京市", "", "中山路1号", ""});

    FullAutoSettingsWindow* w = OpenSettings();
    ASSERT_NE(w, nullptr);
    FillLimits(w, "2.00", "3.00", "0000", "0000");
    const FullAutoSettingsControls& c = w->Controls();
    Click(c.onBox, QPoint(6, c.onBox->height() / 2));
    notes_.answer = true;
    Click(c.saveButton);
    ASSERT_EQ(notes_.questions.size(), 1u);
    ASSERT_TRUE(Full().On());
    program_->Background().Tick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Full().LastRound().has_value() && !Full().RoundRunning(); }, 20000));

    // The member site: one placement, two gifts for two of the good orders.
    const std::vector<sim::GiftOrder> orders = sim_.Member().Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].batch, orders[1].batch) << "one gift order for both";
    EXPECT_EQ(sim_.Member().FindMember(sim::kDemoUserName)->balance, 50000 - 300);
    std::set<std::string> ordered{orders[0].recZipcode, orders[1].recZipcode};
    std::set<std::string> rest(good.begin(), good.end());
    for (const std::string& order : ordered)
        EXPECT_EQ(rest.erase(order), 1u) << order << " is not one of the good orders";
    ASSERT_EQ(rest.size(), 1u);
    const std::string overBudget = *rest.begin();

    HeldOrdersWindow* held = OpenHeld(w);
    ASSERT_NE(held, nullptr);
    std::set<std::vector<std::string>> heldRows;
    for (std::vector<std::string> row : Shown(held->Controls().rowList)) {
        heldRows.insert({row[0], row[2]});
    }
    EXPECT_EQ(heldRows,
              (std::set<std::vector<std::string>>{
                  {overBudget, Gbk("今日预算已用完")},
                  {bad, Gbk("地址检测未通过：地址逗号数量不对:赵六,13600136000,") + bad}}));

    char clock[8];
    const std::time_t at = static_cast<std::time_t>(now_);
    std::strftime(clock, sizeof clock, "%H:%M", std::localtime(&at));
    char next[8];
    const std::time_t nextAt = at + 15 * 60;
    std::strftime(next, sizeof next, "%H:%M", std::localtime(&nextAt));
    EXPECT_EQ(ToGbk(C().fullAutoStatus->text()),
              Gbk("全自动：") + clock +
                  Gbk(" 新单4，下单2（￥3.00），待处理2，已发货0；今日已用￥3.00/￥3.00；下次 ") +
                  next);
}

// A robot's secret typed into its password box is kept scrambled: the file
// never holds it in the clear; the window opened anew lists the robot with
// "已设置" and an empty secret box.
TEST_F(FullAutoWindows, RobotSecretStoredScrambledAndNeverShownBack) {
    FullAutoSettingsWindow* w = OpenSettings();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Controls().robotSecret->echoMode(), QLineEdit::Password);
    AddRobot(w, 1, RobotUrl("dingtalk"), "SECtest1secret");
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_EQ(w->Controls().robotSecret->text(), QString());

    const std::string ini = ConfigIni();
    EXPECT_FALSE(Contains(ini, "SECtest1secret"));
    EXPECT_FALSE(Contains(ini, "SECtest1"));
    EXPECT_TRUE(Contains(ini, Gbk("机器人1类型=钉钉\r\n")));
    EXPECT_TRUE(Contains(ini, Gbk("机器人1地址=") + RobotUrl("dingtalk") + "\r\n"));
    EXPECT_TRUE(Contains(ini, Gbk("机器人1密钥=")));
    EXPECT_FALSE(Contains(ini, Gbk("机器人1密钥=\r\n")));

    CloseWindow(w);
    w = OpenSettings();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Shown(w->Controls().robotList),
              (std::vector<std::vector<std::string>>{
                  {Gbk("钉钉"), RobotUrl("dingtalk"), Gbk("已设置")}}));
    EXPECT_EQ(w->Controls().robotSecret->text(), QString());
    EXPECT_EQ(w->Controls().robotAddress->text(), QString());

    // 删除 takes it out of the file.
    ClickRow(w->Controls().robotList, 0);
    Click(w->Controls().removeRobot);
    EXPECT_TRUE(Shown(w->Controls().robotList).empty());
    EXPECT_FALSE(Contains(ConfigIni(), RobotUrl("dingtalk")));
}

struct RobotCase {
    const char* name;
    const char* robot;  // the simulator's robot
    int kind;           // its entry in the window's list: 企业微信, 钉钉, 飞书
    const char* secret;
    bool accepted;
    const char* shown;
};

void PrintTo(const RobotCase& each, std::ostream* out) {
    *out << each.name;
}

class FullAutoTestNotice : public FullAutoWindows,
                           public ::testing::WithParamInterface<RobotCase> {};

// 测试通知 against the simulator's robot: one message arrives there, and the
// window shows the robot's own answer, its refusal for a wrong secret.
TEST_P(FullAutoTestNotice, ShowsTheRobotsAnswer) {
    const RobotCase& each = GetParam();
    sim_.Robots().SetSecret(each.robot, "SECtest1");
    FullAutoSettingsWindow* w = OpenSettings();
    ASSERT_NE(w, nullptr);
    AddRobot(w, each.kind, RobotUrl(each.robot), each.secret);
    ASSERT_TRUE(notes_.messages.empty());
    Click(w->Controls().testRobot);
    QLabel* answer = w->Controls().testResult;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return answer->text() != QStringLiteral("正在发送测试通知，请稍候…"); }, 10000));
    EXPECT_EQ(ToGbk(answer->text()), Gbk(each.shown));
    EXPECT_TRUE(w->Controls().testRobot->isEnabled());
    const std::vector<sim::RobotDelivery> deliveries = sim_.Robots().Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].robot, each.robot);
    EXPECT_EQ(deliveries[0].text, Gbk("全自动测试通知：收到这条消息说明机器人设置正确"));
    EXPECT_EQ(deliveries[0].accepted, each.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullAutoTestNotice,
    ::testing::Values(
        RobotCase{"DingTalkSigned", "dingtalk", 1, "SECtest1", true,
                  "测试通知已送达，机器人回复：ok"},
        RobotCase{"DingTalkWrongSecret", "dingtalk", 1, "SECwrong", false,
                  "测试通知未送达：310000 sign not match"},
        RobotCase{"FeishuSigned", "feishu", 2, "SECtest1", true,
                  "测试通知已送达，机器人回复：success"},
        RobotCase{"FeishuWrongSecret", "feishu", 2, "SECwrong", false,
                  "测试通知未送达：19021 sign match fail or timestamp is not within one hour from "
                  "current time"},
        RobotCase{"WeCom", "wecom", 0, "", true, "测试通知已送达，机器人回复：ok"}),
    [](const ::testing::TestParamInfo<RobotCase>& info) { return std::string(info.param.name); });

// A robot that never answers: while 测试通知 waits, the window says so and
// takes the seller's typing; the robot's silence is shown in the end.
TEST_F(FullAutoWindows, TestNoticeKeepsTheWindowAnswering) {
    SilentPort silent;
    FullAutoSettingsWindow* w = OpenSettings();
    ASSERT_NE(w, nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/robot";
    AddRobot(w, 0, url, "");
    ASSERT_TRUE(notes_.messages.empty());
    const FullAutoSettingsControls& c = w->Controls();
    Click(c.testRobot);
    TypeOver(c.robotAddress, "https://oapi.dingtalk.com/robot/send");
    EXPECT_EQ(c.robotAddress->text(), QStringLiteral("https://oapi.dingtalk.com/robot/send"));
    EXPECT_EQ(ToGbk(c.testResult->text()), Gbk("正在发送测试通知，请稍候…"));
    EXPECT_FALSE(c.testRobot->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c.testResult->text() != QStringLiteral("正在发送测试通知，请稍候…"); },
        15000));
    EXPECT_EQ(ToGbk(c.testResult->text()), Gbk("测试通知未送达：712 服务器未响应!"));
    EXPECT_TRUE(c.testRobot->isEnabled());
}

// --- 待处理

constexpr char kOrderA[] = "3561201900000000001";
constexpr char kOrderB[] = "3561201900000000002";
constexpr char kOrderC[] = "3561201900000000003";
// 2027-01-04 16:20 and 16:50 in China.
constexpr std::int64_t kFirstRound = 1799050800;
constexpr std::int64_t kSecondRound = 1799052600;

AutoDecisionEntry Decision(const char* order, const char* line, AutoVerdict verdict,
                           const char* reason = "") {
    AutoDecisionEntry d;
    d.tradeId = order;
    d.line = Gbk(line);
    d.verdict = verdict;
    d.reason = Gbk(reason);
    return d;
}

class HeldOrders : public FullAutoWindows {
protected:
    void SetUp() override {
        FullAutoWindows::SetUp();
        ShipmentJournal* journal = program_->Journal();
        ASSERT_NE(journal, nullptr);
        AutoRoundEntry first;
        first.startedAt = kFirstRound;
        first.endedAt = kFirstRound + 10;
        ASSERT_TRUE(journal->RecordAutoRound(
            first, {Decision(kOrderA, kLineA, AutoVerdict::kHeld, "地址有误：缺少手机号"),
                    Decision(kOrderC, kLineC, AutoVerdict::kOrdered)}));
        AutoRoundEntry second;
        second.startedAt = kSecondRound;
        second.endedAt = kSecondRound + 10;
        ASSERT_TRUE(journal->RecordAutoRound(
            second, {Decision(kOrderB, kLineB, AutoVerdict::kHeld, "今日预算已用完")}));
    }

    static constexpr char kLineA[] = "李雷,,北京市 北京市 海淀区 中关村大街1号,3561201900000000001";
    static constexpr char kLineB[] =
        "韩梅梅,13900000002,上海市 上海市 浦东新区 世纪大道2号,3561201900000000002";
    static constexpr char kLineC[] =
        "王五,13700137000,上海市 上海市 黄浦区 南京路2号,3561201900000000003";
};

// The held rows, newest first; 忽略 on one (asked first) takes it out for
// good: not listed again after a reopen, a restart, nor after a later
// round held it again.
TEST_F(HeldOrders, ListedNewestFirstAndDismissedForGood) {
    FullAutoSettingsWindow* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    HeldOrdersWindow* held = OpenHeld(settings);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->windowTitle(), QStringLiteral("待处理"));
    const std::vector<std::vector<std::string>> both{
        {kOrderB, Gbk(kLineB), Gbk("今日预算已用完"), "2027-01-04 16:50"},
        {kOrderA, Gbk(kLineA), Gbk("地址有误：缺少手机号"), "2027-01-04 16:20"}};
    EXPECT_EQ(Shown(held->Controls().rowList), both);
    SavePicture(held, "held-orders.png");

    // Asked first; no keeps it.
    ClickRow(held->Controls().rowList, 1);
    notes_.answer = false;
    Click(held->Controls().dismissButton);
    EXPECT_EQ(notes_.questions,
              std::vector<std::string>{Gbk("确定忽略选中的1个订单？忽略后全自动不再处理它们")});
    EXPECT_EQ(Shown(held->Controls().rowList), both);

    notes_.answer = true;
    Click(held->Controls().dismissButton);
    const std::vector<std::vector<std::string>> onlyB{
        {kOrderB, Gbk(kLineB), Gbk("今日预算已用完"), "2027-01-04 16:50"}};
    EXPECT_EQ(Shown(held->Controls().rowList), onlyB);
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_EQ(program_->Journal()->DismissedOrders(), (std::set<std::string>{kOrderA}));

    CloseWindow(held);
    held = OpenHeld(settings);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Shown(held->Controls().rowList), onlyB);

    Restart();
    AutoRoundEntry again;
    again.startedAt = kSecondRound + 1800;
    again.endedAt = again.startedAt + 10;
    ASSERT_TRUE(program_->Journal()->RecordAutoRound(
        again, {Decision(kOrderA, kLineA, AutoVerdict::kHeld, "地址有误：缺少手机号")}));
    settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    held = OpenHeld(settings);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Shown(held->Controls().rowList), onlyB);
}

// 手动下单: the chosen rows' lines go into the recipient box after what it
// holds, for 检测 and 购买, and the seller is told.
TEST_F(HeldOrders, OrderByHandFillsTheRecipientBox) {
    C().addressBox->setPlainText(
        QStringLiteral("张三,13800138000,浙江省 杭州市 西湖区 文三路 100号"));
    FullAutoSettingsWindow* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    HeldOrdersWindow* held = OpenHeld(settings);
    ASSERT_NE(held, nullptr);
    ClickRow(held->Controls().rowList, 0);
    ClickRow(held->Controls().rowList, 1, Qt::ControlModifier);
    Click(held->Controls().orderButton);
    EXPECT_EQ(notes_.messages,
              std::vector<std::string>{Gbk("已将2条地址填入检测前地址，请点击检测后购买")});
    EXPECT_EQ(ToGbk(C().addressBox->toPlainText()),
              Gbk("张三,13800138000,浙江省 杭州市 西湖区 文三路 100号\n") + Gbk(kLineB) + "\n" +
                  Gbk(kLineA) + "\n");
    // Still held until a gift order is sent for them.
    EXPECT_EQ(Shown(held->Controls().rowList).size(), 2u);
}

// 手动下单, then the usual road on the main window (检测, 购买): the member
// site gets the order, charged once, and the order leaves 待处理.
TEST_F(HeldOrders, OrderedByHandLeavesTheList) {
    LogIn();
    FullAutoSettingsWindow* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    HeldOrdersWindow* held = OpenHeld(settings);
    ASSERT_NE(held, nullptr);
    ClickRow(held->Controls().rowList, 0);
    Click(held->Controls().orderButton);
    EXPECT_EQ(ToGbk(C().addressBox->toPlainText()), Gbk(kLineB) + "\n");
    notes_.messages.clear();

    Click(C().checkButton);
    ASSERT_EQ(program_->Workspace().Rows().rowCount(), 1);
    Click(C().placeOrderButton);
    const std::vector<sim::GiftOrder> orders = sim_.Member().Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].recZipcode, kOrderB);
    EXPECT_EQ(orders[0].recName, "韩梅梅");
    EXPECT_EQ(sim_.Member().FindMember(sim::kDemoUserName)->balance, 50000 - 200);
    EXPECT_EQ(notes_.messages,
              (std::vector<std::string>{Gbk("下单成功，共1单，扣除2.00元，余额498.00元"),
                                        Gbk("请先登陆店铺。")}));

    CloseWindow(held);
    held = OpenHeld(settings);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Shown(held->Controls().rowList),
              (std::vector<std::vector<std::string>>{
                  {kOrderA, Gbk(kLineA), Gbk("地址有误：缺少手机号"), "2027-01-04 16:20"}}));
}

// A round of 全自动 that ends reads the list again: rows the journal got
// meanwhile show without a click.
TEST_F(HeldOrders, ReadAgainWhenARoundEnds) {
    LogIn();
    objects_->shopCookie.logisticsCookie =
        sim_.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
    objects_->shopCookie.tradeCookie = objects_->shopCookie.logisticsCookie;
    C().shopName->setText(QStringLiteral("演示店铺"));
    FullAutoSettingsWindow* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    FillLimits(settings, "2.00", "100.00", "0000", "0000");
    HeldOrdersWindow* held = OpenHeld(settings);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(Shown(held->Controls().rowList).size(), 2u);

    AutoRoundEntry later;
    later.startedAt = kSecondRound + 600;
    later.endedAt = later.startedAt + 10;
    ASSERT_TRUE(program_->Journal()->RecordAutoRound(
        later, {Decision(kOrderC, kLineC, AutoVerdict::kHeld, "单价超过上限")}));
    EXPECT_EQ(Shown(held->Controls().rowList).size(), 2u) << "read before a round ended";

    // 全自动 turned on in its window: its first round runs at once.
    notes_.answer = true;
    const FullAutoSettingsControls& c = settings->Controls();
    Click(c.onBox, QPoint(6, c.onBox->height() / 2));
    Click(c.saveButton);
    ASSERT_TRUE(Full().On());
    program_->Background().Tick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Full().LastRound().has_value() && !Full().RoundRunning(); }, 20000));
    EXPECT_EQ(Shown(held->Controls().rowList),
              (std::vector<std::vector<std::string>>{
                  {kOrderC, Gbk(kLineC), Gbk("单价超过上限"), "2027-01-04 17:00"},
                  {kOrderB, Gbk(kLineB), Gbk("今日预算已用完"), "2027-01-04 16:50"},
                  {kOrderA, Gbk(kLineA), Gbk("地址有误：缺少手机号"), "2027-01-04 16:20"}}));
}

}  // namespace
}  // namespace tovanu
