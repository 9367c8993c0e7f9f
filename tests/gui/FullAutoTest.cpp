// 全自动 through the program's wiring against both simulators: rounds on
// the test's clock within the working hours, the member site's orders and
// charges and the marketplace's shipped orders asserted beside the main
// window's strip; a restart that keeps the day's spend; the pauses (member
// login, shop login, a silent member site) with their resumes; the robots'
// messages at the simulator's robot; a click during a round.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeBrowserPane.h"
#include "GuiTestSupport.h"
#include "SeededGiftOrders.h"
#include "app/ProcessObjects.h"
#include "app/Program.h"
#include "autopilot/Autopilot.h"
#include "data/Charset.h"
#include "data/Events.h"
#include "gui/GuiPumpHooks.h"
#include "gui/QtText.h"
#include "gui/StartupSequence.h"
#include "settings/RememberedLogin.h"
#include "settings/SettingsFiles.h"
#include "shop/MarketRouting.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

using charset::Gbk;

// "17:40" of a time in China, by the C library.
std::string Clock(std::int64_t at) {
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&time, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// Local midnight of the day of `at`, by the C library.
std::int64_t Midnight(std::int64_t at) {
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&time, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

std::string Day(std::int64_t at) {
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&time, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

int MinuteOf(std::int64_t at) {
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&time, &local);
    return local.tm_hour * 60 + local.tm_min;
}

// A left click at the middle of `widget`, queued in the window system's
// queue by another thread, as a platform's event thread does while the GUI
// thread is busy.
void QueueClickFromAnotherThread(QWidget* widget) {
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    const QPointF local = widget->mapTo(top, QRectF(widget->rect()).center().toPoint());
    const QPointF global = top->mapToGlobal(local.toPoint());
    std::thread input([=] {
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    });
    input.join();
}

sim::SimulatorOptions NoSeededOrders() {
    sim::SimulatorOptions options;
    options.seed.marketOrders.clear();
    return options;
}

std::string Record(const JsonDocument& reply, const std::string& key, const std::string& id) {
    const JsonDocument items = reply.GetObject("list");
    for (int i = 0; i < items.GetCount(""); ++i) {
        const JsonDocument item = items.GetArrayItem(i);
        if (item.GetText(key) == id) return item.ToJson();
    }
    return {};
}

class FullAutoRounds : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
        ASSERT_TRUE(sim_.Start());
        PrepareRunDirectory(run_.Path());
        std::filesystem::create_directories(run_.Path() / "config" / "tmp");
        objects_.siteDomain = sim_.MemberDomain();
        ASSERT_TRUE(RouteMarketTo(objects_.shopClient->Hosts(), "127.0.0.1", sim_.MarketPort(),
                                  sim_.CaFile()));
        objects_.shopCookie.logisticsCookie =
            sim_.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
        objects_.shopCookie.tradeCookie = objects_.shopCookie.logisticsCookie;
        Start();
        MemberApi& api = *objects_.memberApi;
        ASSERT_EQ(api.Login("demo", "demo123").GetText("status"), "1");
        // The gift 洗衣粉(100g) at 1.50 and the first sender, as the page keeps them.
        settings_.giftRecord = Record(api.GetGiftTypes(), "item_id", "11");
        settings_.senderRecord = Record(api.GetSenderAddresses(), "address_id", "101");
        ASSERT_FALSE(settings_.giftRecord.empty());
        ASSERT_FALSE(settings_.senderRecord.empty());
        settings_.priceCap = 200;
        settings_.dailyBudget = 10000;
        settings_.intervalMinutes = 10;
        settings_.startMinute = 0;
        settings_.endMinute = 24 * 60;
    }

    void TearDown() override {
        program_.reset();
        EndMarketRouting();
    }

    void Start() {
        program_.reset();
        program_ = std::make_unique<Program>(
            objects_, run_.Path(),
            [](QWidget* parent) { return new test::FakeBrowserPane(parent); },
            ProgramHooks{{}, [this] { return now_; }});
        program_->Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program_->Window()));
        C().shopName->setText(QStringLiteral("演示店铺"));
        Background().SetPauseMs(1);
    }

    const MainWindowControls& C() { return program_->Window().Controls(); }
    Autopilot& Background() { return program_->Background(); }
    FullAuto& Full() { return Background().Full(); }
    std::string Strip() { return ToGbk(C().fullAutoStatus->text()); }

    void TurnOn() {
        ASSERT_EQ(Full().Apply(settings_), "");
        ASSERT_TRUE(Full().SetOn(true));
    }

    // New paid orders on the marketplace; their numbers kept in order.
    void Arrive(int count) {
        for (const sim::MarketOrder& order : sim_.ArriveNewOrders(count))
            trades_.push_back(order.orderNumber);
    }

    // Whatever is due on the test's clock runs (the program's timer steps
    // the rounds); back once no round runs and none is due.
    void Settle() {
        Background().Tick();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (Full().RoundRunning() || Background().Schedule().RoundRunning()) return false;
                const auto full = Full().NextRoundAt();
                const auto ship = Background().Schedule().NextRoundAt();
                return (!full || *full > now_) && (!ship || *ship > now_);
            },
            20000));
        QTest::qWait(20);
    }

    // The marketplace order numbers of the member site's gift orders.
    std::vector<std::string> SiteOrders() {
        std::vector<std::string> numbers;
        for (const sim::GiftOrder& order : sim_.Member().Orders())
            numbers.push_back(order.recZipcode);
        return numbers;
    }
    sim::Fen Balance() { return sim_.Member().FindMember(sim::kDemoUserName)->balance; }
    std::vector<int> Posts() { return test::PostsPerOrder(sim_, trades_); }
    std::vector<bool> Shipped() {
        std::vector<bool> shipped;
        for (const std::string& trade : trades_)
            shipped.push_back(sim_.MarketOrders().Find(trade)->state ==
                              sim::MarketOrderState::kShipped);
        return shipped;
    }
    std::vector<std::string> Slice(std::size_t from, std::size_t to) {
        return std::vector<std::string>(trades_.begin() + from, trades_.begin() + to);
    }

    // A 钉钉 robot with its 加签 secret in slot 1.
    void AddRobot(const std::string& senderSecret, const std::string& robot = "dingtalk") {
        sim_.Robots().SetSecret(robot, "SECtest1");
        const std::string url = "http://127.0.0.1:" + std::to_string(sim_.MemberPort()) +
                                "/robot/" + robot + "?access_token=t1";
        ASSERT_TRUE(Full().SetRobots({RobotSetting{1, RobotKind::DingTalk, url, senderSecret}}));
    }
    std::vector<std::string> RobotTexts() {
        std::vector<std::string> texts;
        for (const sim::RobotDelivery& delivery : sim_.Robots().Deliveries())
            texts.push_back(delivery.text);
        return texts;
    }

    GuiPumpHooks hooks_;
    sim::Simulator sim_{NoSeededOrders()};
    test::TempRunDirectory run_;
    test::RecordingNotifier notes_;
    ScopedNotifier scoped_{notes_};
    ProcessObjects objects_{run_.Path()};
    std::unique_ptr<Program> program_;
    FullAutoSettings settings_;
    std::vector<std::string> trades_;
    std::int64_t now_ = static_cast<std::int64_t>(std::time(nullptr));
};

// Three rounds ten minutes apart, new orders arriving before each: every
// new order gets one gift order, charged once; 自动发货 (turned on with it)
// posts each order's tracking number once; the strip says what each round did.
TEST_F(FullAutoRounds, ThreeRoundsWithOrdersArrivingBetweenThem) {
    EXPECT_FALSE(C().fullAutoStatus->isVisible());
    Arrive(3);
    const std::int64_t first = now_;
    TurnOn();
    EXPECT_TRUE(Background().Schedule().On()) << "全自动 turns 自动发货 on";
    EXPECT_TRUE(C().fullAutoStatus->isVisible());
    Settle();
    EXPECT_EQ(SiteOrders(), Slice(0, 3));
    EXPECT_EQ(Balance(), 50000 - 450);
    EXPECT_EQ(Strip(),
              Gbk("全自动：") + Clock(first) +
                  Gbk(" 新单3，下单3（￥4.50），待处理0，已发货0；今日已用￥4.50/￥100.00；"
                      "下次 ") +
                  Clock(first + 600));

    ASSERT_EQ(sim_.Member().IssueTrackingNumbers(), 3);
    Arrive(2);
    now_ += 600;
    const std::int64_t second = now_;
    Settle();
    EXPECT_EQ(SiteOrders(), Slice(0, 5));
    EXPECT_EQ(Balance(), 50000 - 750);
    EXPECT_EQ(Posts(), (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(Strip(),
              Gbk("全自动：") + Clock(second) +
                  Gbk(" 新单2，下单2（￥3.00），待处理0，已发货3；今日已用￥7.50/￥100.00；"
                      "下次 ") +
                  Clock(second + 600));

    ASSERT_EQ(sim_.Member().IssueTrackingNumbers(), 2);
    Arrive(1);
    now_ += 600;
    const std::int64_t third = now_;
    Settle();
    ASSERT_EQ(sim_.Member().IssueTrackingNumbers(), 1);
    now_ += 600;
    Settle();
    EXPECT_EQ(SiteOrders(), Slice(0, 6));
    EXPECT_EQ(Balance(), 50000 - 900);
    EXPECT_EQ(Posts(), (std::vector<int>(6, 1)));
    EXPECT_EQ(Shipped(), (std::vector<bool>(6, true)));
    EXPECT_EQ(Strip(),
              Gbk("全自动：") + Clock(now_) +
                  Gbk(" 新单0，下单0（￥0.00），待处理0，已发货6；今日已用￥9.00/￥100.00；"
                      "下次 ") +
                  Clock(now_ + 600));
    (void)third;
    // A picture of the main window with its strip, for test-output/.
    program_->Window().setWindowState(Qt::WindowNoState);
    program_->Window().resize(1600, 720);
    const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(output);
    EXPECT_TRUE(program_->Window().grab().save(output + "/main-window-full-auto-strip.png", "PNG"));
}

// Outside the working hours no round runs (nothing imported, nothing
// ordered); the strip names the hours' start. At the start the round runs;
// at the end the day's summary reaches the robot, once.
TEST_F(FullAutoRounds, RoundsRunOnlyWithinTheWorkingHours) {
    // Two hours that do not hold the present minute: later today, or (late
    // in the evening) earlier, so tomorrow.
    const int minute = MinuteOf(now_);
    const int start = minute < 20 * 60 ? minute + 60 : minute - 300;
    settings_.startMinute = start;
    settings_.endMinute = start + 120;
    const std::int64_t startAt = Midnight(now_) + start * 60 + (start < minute ? 86400 : 0);
    AddRobot("SECtest1");
    Arrive(2);
    // One more whose address lacks its district: held each round.
    const std::string bad = "3561201900000000099";
    sim_.MarketOrders().Add(
        {bad, "李九", "13910000009", "浙江省", "杭州市", "", "文三路9号", "310000"});
    const std::size_t marketRequests =
        sim_.Requests().ForPath("/trade/itemlist/asyncSold.htm").size();
    TurnOn();
    Settle();
    EXPECT_TRUE(SiteOrders().empty());
    EXPECT_EQ(sim_.Requests().ForPath("/trade/itemlist/asyncSold.htm").size(), marketRequests);
    EXPECT_EQ(Strip(), Gbk("全自动：已开启；今日已用￥0.00/￥100.00；下次 ") + Clock(startAt));

    now_ = startAt;
    Settle();
    EXPECT_EQ(SiteOrders(), trades_);
    EXPECT_EQ(Balance(), 50000 - 300);
    now_ += 600;
    Settle();
    EXPECT_EQ(Full().LastRound()->held.size(), 1u) << "held again";

    // The hours end: the day's summary, once.
    now_ = startAt + 120 * 60;
    Background().Tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RobotTexts().size() == 2; }, 10000));
    now_ += 60;
    Background().Tick();
    QTest::qWait(200);
    EXPECT_EQ(RobotTexts(),
              (std::vector<std::string>{
                  Gbk("全自动：本轮待处理1单：") + bad +
                      Gbk(" 地址检测未通过：地址格式不对:李九,13910000009,浙江省 杭州市  "
                          "文三路9号,") +
                      bad,
                  Gbk("全自动日报 ") + Day(startAt) +
                      Gbk("：新单3，下单2，花费￥3.00，已发货0，结果未知0，待处理1")}));
    for (const sim::RobotDelivery& delivery : sim_.Robots().Deliveries()) {
        EXPECT_TRUE(delivery.signChecked);
        EXPECT_TRUE(delivery.accepted);
    }
}

// A new program on the same run directory mid-day: 全自动 is on again, the
// day's spend comes from the journal, and the budget holds what no longer
// fits.
TEST_F(FullAutoRounds, RestartMidDayKeepsTheSpend) {
    settings_.dailyBudget = 750;
    AddRobot("SECtest1");
    Arrive(4);
    TurnOn();
    Settle();
    EXPECT_EQ(SiteOrders(), Slice(0, 4));

    // Closing asks first; "no" keeps the program open.
    notes_.answer = false;
    test::QueueCloseRequest(&program_->Window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes_.questions.empty(); }, 10000));
    EXPECT_EQ(notes_.questions,
              std::vector<std::string>{Gbk("全自动正在进行，关闭后将停止，确定关闭？")});
    EXPECT_TRUE(program_->Window().isVisible());

    now_ += 300;
    Start();
    EXPECT_TRUE(Full().On());
    EXPECT_EQ(ToGbk(C().backgroundNotice->text()),
              Gbk("全自动已恢复（上次关闭时开启）；自动发货已恢复（上次关闭时开启）"));
    // The first round after the start comes at once and finds nothing new.
    Settle();
    EXPECT_EQ(Strip(), Gbk("全自动：") + Clock(now_) +
                           Gbk(" 新单0，下单0（￥0.00），待处理0，已发货0；今日已用￥6.00/￥7.50；"
                               "下次 ") +
                           Clock(now_ + 600));

    Arrive(2);
    now_ += 600;
    Settle();
    EXPECT_EQ(SiteOrders(), Slice(0, 5));
    EXPECT_EQ(Balance(), 50000 - 750);
    EXPECT_EQ(Strip(), Gbk("全自动：") + Clock(now_) +
                           Gbk(" 新单2，下单1（￥1.50），待处理1，已发货0；今日已用￥7.50/￥7.50；"
                               "下次 ") +
                           Clock(now_ + 600));
    ASSERT_TRUE(Full().LastRound().has_value());
    ASSERT_EQ(Full().LastRound()->held.size(), 1u);
    EXPECT_EQ(Full().LastRound()->held[0].orderNumber, trades_[5]);
    EXPECT_EQ(Full().LastRound()->held[0].reason, Gbk("今日预算已用完"));
    // The robot hears of the budget reached and of the row it held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RobotTexts().size() == 2; }, 10000));
    EXPECT_EQ(RobotTexts(),
              (std::vector<std::string>{
                  Gbk("全自动：今日预算已用完（已用￥7.50/￥7.50）"),
                  Gbk("全自动：本轮待处理1单：") + trades_[5] + Gbk(" 今日预算已用完")}));
}

// The member site refuses the login's signature: with a remembered
// password the program logs in again once, by itself, and the round runs
// again at once.
TEST_F(FullAutoRounds, MemberLoginLapsesAndIsRenewedOnceWithTheRememberedPassword) {
    ProfileFile login(LoginSettingsPath(run_.Path()));
    StoreRememberedLogin(login, true, "demo", "demo123");
    const std::size_t logins = sim_.Requests().ForPath("/Api/userinfo").size();
    sim_.Member().LapseLogins();
    Arrive(2);
    TurnOn();
    Settle();
    EXPECT_FALSE(sim_.Member().LoginsLapsed());
    EXPECT_EQ(SiteOrders(), trades_);
    EXPECT_EQ(Balance(), 50000 - 300);
    // The refused balance read, the one login, the next round's balance read.
    EXPECT_EQ(sim_.Requests().ForPath("/Api/userinfo").size(), logins + 3);
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kNone);
    EXPECT_EQ(Strip(),
              Gbk("全自动：") + Clock(now_) +
                  Gbk(" 新单2，下单2（￥3.00），待处理0，已发货0；今日已用￥3.00/￥100.00；"
                      "下次 ") +
                  Clock(now_ + 600));
}

// Without a remembered password 全自动 pauses, the strip and the robot say
// so, and it goes on after the seller's login on the main window; the
// robot hears the pause and the resume once each, signed.
TEST_F(FullAutoRounds, MemberLoginLapsedWithoutARememberedPasswordWaitsForTheSeller) {
    ProfileFile login(LoginSettingsPath(run_.Path()));
    StoreRememberedLogin(login, false, "", "");
    AddRobot("SECtest1");
    sim_.Member().LapseLogins();
    Arrive(2);
    TurnOn();
    Settle();
    EXPECT_TRUE(SiteOrders().empty());
    EXPECT_EQ(Balance(), 50000);
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kMemberLogin);
    EXPECT_EQ(Strip(),
              Gbk("全自动：") + Clock(now_) +
                  Gbk(" 新单2，下单0（￥0.00），待处理2，已发货0；今日已用￥0.00/￥100.00；"
                      "全自动已暂停：会员登录已失效，请重新登录会员"));
    // Later rounds wait for the login.
    now_ += 600;
    Settle();
    EXPECT_TRUE(SiteOrders().empty());

    C().accountBox->setText(QStringLiteral("demo"));
    C().passwordBox->setText(QStringLiteral("demo123"));
    test::ClickThroughQueue(C().loginButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return SiteOrders().size() == 2; }, 10000));
    Settle();
    EXPECT_EQ(SiteOrders(), trades_);
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kNone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RobotTexts().size() >= 2; }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(RobotTexts(),
              (std::vector<std::string>{Gbk("全自动已暂停：会员登录已失效，请重新登录会员"),
                                        Gbk("全自动已恢复：会员已重新登录")}));
    for (const sim::RobotDelivery& delivery : sim_.Robots().Deliveries()) {
        EXPECT_TRUE(delivery.signChecked);
        EXPECT_TRUE(delivery.accepted);
    }
}

// The shop's login lapses during the import: paused with the text, nothing
// ordered; a shop login lets the round run again.
TEST_F(FullAutoRounds, ShopLoginLapsesAndAShopLoginResumes) {
    auto faults = sim_.Market().Faults();
    faults.lapseAfterSoldPages = 1;
    faults.lapseOnce = true;
    sim_.Market().SetFaults(faults);
    Arrive(2);
    TurnOn();
    Settle();
    EXPECT_TRUE(SiteOrders().empty());
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kShopLogin);
    const std::string strip = Strip();
    EXPECT_EQ(
        strip.substr(strip.size() - Gbk("全自动已暂停：店铺登陆已过期，请重新登陆店铺").size()),
        Gbk("全自动已暂停：店铺登陆已过期，请重新登陆店铺"));
    now_ += 600;
    Settle();
    EXPECT_TRUE(SiteOrders().empty()) << "no round while the shop login lapsed";

    // The seller logs in to the shop again (the login window's outcome).
    objects_.shopCookie.logisticsCookie =
        sim_.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
    objects_.shopCookie.tradeCookie = objects_.shopCookie.logisticsCookie;
    Background().LoginRenewed();
    Settle();
    EXPECT_EQ(SiteOrders(), trades_);
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kNone);
}

// The member site's balance reads get no answer three rounds in a row:
// paused after the third; the next round's answer ends the pause and it
// orders.
TEST_F(FullAutoRounds, SilentMemberSiteForThreeRoundsPauses) {
    sim_.Member().DropRepliesAfterHandling("/Api/userinfo", 3);
    Arrive(1);
    TurnOn();
    Settle();
    now_ += 600;
    Settle();
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kNone) << "two silent rounds";
    now_ += 600;
    Settle();
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kMemberSilent);
    EXPECT_TRUE(SiteOrders().empty());
    EXPECT_EQ(Strip(),
              Gbk("全自动：") + Clock(now_) +
                  Gbk(" 新单1，下单0（￥0.00），待处理1，已发货0；今日已用￥0.00/￥100.00；"
                      "全自动已暂停：会员站连续3轮无应答，请检查网络"));
    now_ += 600;
    Settle();
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kNone);
    EXPECT_EQ(SiteOrders(), trades_);
    EXPECT_EQ(Balance(), 50000 - 150);
}

// The balance covers one of two orders: that one is ordered, the other
// held, and 全自动 pauses; once a round's balance read covers the order, it
// goes on and orders it.
TEST_F(FullAutoRounds, BalanceBelowTheNextOrderPausesUntilItCoversIt) {
    ASSERT_TRUE(sim_.Member().SetBalance(sim::kDemoUserName, 200));
    Arrive(2);
    TurnOn();
    Settle();
    EXPECT_EQ(SiteOrders(), Slice(0, 1));
    EXPECT_EQ(Balance(), 50);
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kBalance);
    EXPECT_EQ(Strip(),
              Gbk("全自动：") + Clock(now_) +
                  Gbk(" 新单2，下单1（￥1.50），待处理1，已发货0；今日已用￥1.50/￥100.00；"
                      "全自动已暂停：会员余额不足（余额￥0.50，每单￥1.50），请充值"));

    ASSERT_TRUE(sim_.Member().SetBalance(sim::kDemoUserName, 10000));
    now_ += 600;
    Settle();
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kNone);
    EXPECT_EQ(SiteOrders(), trades_);
    EXPECT_EQ(Balance(), 10000 - 150);
}

// The marketplace drops every reply three rounds in a row: paused after the
// third; a round that gets the list again ends the pause and orders.
TEST_F(FullAutoRounds, SilentMarketplaceForThreeRoundsPauses) {
    auto faults = sim_.Market().Faults();
    faults.dropReplies = true;
    sim_.Market().SetFaults(faults);
    Arrive(1);
    TurnOn();
    Settle();
    now_ += 600;
    Settle();
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kNone) << "two silent rounds";
    now_ += 600;
    Settle();
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kMarketSilent);
    EXPECT_TRUE(SiteOrders().empty());
    const std::string paused = Gbk("全自动已暂停：淘宝连续3轮无应答，请检查网络");
    const std::string strip = Strip();
    ASSERT_GE(strip.size(), paused.size());
    EXPECT_EQ(strip.substr(strip.size() - paused.size()), paused);

    faults.dropReplies = false;
    sim_.Market().SetFaults(faults);
    now_ += 600;
    Settle();
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kNone);
    EXPECT_EQ(SiteOrders(), trades_);
}

// A journal that cannot be opened: nothing is ordered and 全自动 pauses
// with the text.
TEST_F(FullAutoRounds, JournalThatCannotBeUsedPauses) {
    program_.reset();
    const std::filesystem::path journal = Program::JournalPath(run_.Path());
    std::filesystem::remove(journal);
    std::filesystem::create_directories(journal / "in-the-way");
    Start();
    ASSERT_EQ(program_->Journal(), nullptr);
    Arrive(1);
    TurnOn();
    Settle();
    EXPECT_TRUE(SiteOrders().empty());
    EXPECT_EQ(Balance(), 50000);
    EXPECT_EQ(Full().PauseCause(), FullAuto::Pause::kJournal);
    const std::string paused = Gbk("全自动已暂停：发货记录无法使用，请检查磁盘后重启程序");
    const std::string strip = Strip();
    ASSERT_GE(strip.size(), paused.size());
    EXPECT_EQ(strip.substr(strip.size() - paused.size()), paused);
}

// Held rows reach the robot once: a row held again in the next round is
// not told again; a newly held one is.
TEST_F(FullAutoRounds, HeldRowsAreToldOnce) {
    AddRobot("SECtest1");
    settings_.priceCap = 100;  // under the gift's 1.50
    Arrive(1);
    TurnOn();
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RobotTexts().size() == 1; }, 10000));
    Arrive(1);
    now_ += 600;
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RobotTexts().size() == 2; }, 10000));
    now_ += 600;
    Settle();
    QTest::qWait(200);
    EXPECT_EQ(RobotTexts(),
              (std::vector<std::string>{
                  Gbk("全自动：本轮待处理1单：") + trades_[0] + Gbk(" 单价1.50元超过上限1.00元"),
                  Gbk("全自动：本轮待处理1单：") + trades_[1] + Gbk(" 单价1.50元超过上限1.00元")}));
    EXPECT_TRUE(SiteOrders().empty());
    EXPECT_EQ(Full().LastRound()->held.size(), 2u);
}

// 暂停 on the strip holds 全自动 too: a due round does not run; 继续 runs it
// at once.
TEST_F(FullAutoRounds, PauseAndContinueOnTheStripHoldFullAuto) {
    TurnOn();
    Settle();
    test::QueueClick(C().backgroundPauseButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Background().Held(); }, 10000));
    EXPECT_EQ(C().backgroundPauseButton->text(), QStringLiteral("继续"));
    const std::string held = Gbk("；已暂停");
    EXPECT_EQ(Strip().substr(Strip().size() - held.size()), held);

    Arrive(1);
    now_ += 600;
    Background().Tick();
    QTest::qWait(100);
    EXPECT_TRUE(SiteOrders().empty());

    test::QueueClick(C().backgroundPauseButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return SiteOrders().size() == 1; }, 10000));
    Settle();
    EXPECT_EQ(SiteOrders(), trades_);
    EXPECT_FALSE(Background().Held());
    EXPECT_EQ(C().backgroundPauseButton->text(), QStringLiteral("暂停"));
}

// 测试通知: one message, the robot's own answer.
TEST_F(FullAutoRounds, TestMessageShowsTheRobotsAnswer) {
    sim_.Robots().SetSecret("dingtalk", "SECtest1");
    const std::string url =
        "http://127.0.0.1:" + std::to_string(sim_.MemberPort()) + "/robot/dingtalk?access_token=t1";
    const RobotSendResult good =
        Full().TestRobot(RobotSetting{1, RobotKind::DingTalk, url, "SECtest1"});
    EXPECT_TRUE(good.delivered);
    EXPECT_EQ(good.text, "ok");
    const RobotSendResult wrong =
        Full().TestRobot(RobotSetting{1, RobotKind::DingTalk, url, "SECwrong"});
    EXPECT_FALSE(wrong.delivered);
    EXPECT_EQ(wrong.text, "310000 sign not match");
    ASSERT_EQ(sim_.Robots().Deliveries().size(), 2u);
    EXPECT_TRUE(sim_.Robots().Deliveries()[0].accepted);
    EXPECT_FALSE(sim_.Robots().Deliveries()[1].accepted);
}

// A robot whose secret is wrong refuses the message; the strip shows it.
TEST_F(FullAutoRounds, RobotRefusingTheSignatureIsShownOnTheStrip) {
    AddRobot("SECwrong");
    settings_.priceCap = 100;  // under the gift's 1.50: the rows are held
    Arrive(1);
    TurnOn();
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Full().RobotFailure().empty(); }, 10000));
    QTest::qWait(20);
    const std::string refused = Gbk("；通知未送达：钉钉机器人 310000 sign not match");
    const std::string strip = Strip();
    ASSERT_GE(strip.size(), refused.size());
    EXPECT_EQ(strip.substr(strip.size() - refused.size()), refused);
    ASSERT_EQ(sim_.Robots().Deliveries().size(), 1u);
    EXPECT_FALSE(sim_.Robots().Deliveries()[0].accepted);
    EXPECT_EQ(sim_.Robots().Deliveries()[0].text,
              Gbk("全自动：本轮待处理1单：") + trades_[0] + Gbk(" 单价1.50元超过上限1.00元"));
}

// A robot that never answers delays no round: the next round orders while
// the simulator still holds the robot's reply.
TEST_F(FullAutoRounds, RobotThatNeverAnswersDelaysNoRound) {
    AddRobot("SECtest1");
    sim_.Member().HoldReplyAfterHandling("/robot/dingtalk", 1);
    settings_.priceCap = 100;
    Arrive(1);
    TurnOn();
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RobotTexts().size() == 1; }, 10000));

    settings_.priceCap = 200;
    ASSERT_EQ(Full().Apply(settings_), "");
    Arrive(1);
    now_ += 600;
    Settle();
    EXPECT_EQ(SiteOrders(), Slice(0, 2));
    EXPECT_EQ(sim_.Member().ReplyHoldAt(), 1);
    EXPECT_TRUE(Full().RobotFailure().empty()) << "the robot's send is still under way";
    // Its own short limit ends it, shown on the strip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Full().RobotFailure().empty(); }, 15000));
    EXPECT_EQ(Full().RobotFailure().substr(0, Gbk("钉钉机器人 712").size()), Gbk("钉钉机器人 712"));
}

// A click on the main window's 订单获取 queued while the round's import is
// held by the marketplace: the round yields at the end of that request and
// the click is handled within a second of its queueing, before the round's
// next step (its balance read); the round then goes on and orders.
TEST_F(FullAutoRounds, ClickDuringARoundIsAnsweredWhileTheRoundGoes) {
    auto faults = sim_.Market().Faults();
    faults.holdReply = {"POST", "/trade/itemlist/asyncSold.htm", 1};
    sim_.Market().SetFaults(faults);
    Arrive(2);
    const std::size_t balanceReads = sim_.Requests().ForPath("/Api/userinfo").size();

    QElapsedTimer sinceQueued;
    std::optional<qint64> handledAfterMs;
    std::optional<std::size_t> readsWhenHandled;
    bool releasedBeforeHandled = false;
    bool released = false;
    MainWindowHandlers& handlers = program_->Window().Handlers();
    const auto fetch = handlers.fetchOrders;
    handlers.fetchOrders = [&] {
        handledAfterMs = sinceQueued.elapsed();
        readsWhenHandled = sim_.Requests().ForPath("/Api/userinfo").size();
        releasedBeforeHandled = released;
        EXPECT_FALSE(BackgroundStep::Running());
        fetch();
    };
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!BackgroundStep::Running()) return;
        watch.stop();
        sinceQueued.start();
        QueueClickFromAnotherThread(C().fetchOrdersButton);
        QTimer::singleShot(600, [&] {
            released = true;
            auto open = sim_.Market().Faults();
            open.holdReply = {};
            sim_.Market().SetFaults(open);
        });
    });
    watch.start();
    TurnOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SiteOrders().size() == 2; }, 20000));
    Settle();

    ASSERT_TRUE(handledAfterMs.has_value()) << "the click was lost";
    EXPECT_LT(*handledAfterMs, 1000);
    EXPECT_TRUE(releasedBeforeHandled) << "handled before the held request ended";
    EXPECT_EQ(readsWhenHandled, balanceReads) << "the round's next step ran first";
    EXPECT_EQ(SiteOrders(), trades_);
    EXPECT_EQ(Balance(), 50000 - 300);
}

}  // namespace
}  // namespace tovanu
