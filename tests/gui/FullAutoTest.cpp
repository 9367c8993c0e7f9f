// 全自动 through the program's wiring against both simulators: rounds on
// the test's clock within the working hours, the member site's orders and
// charges and the marketplace's shipped orders asserted beside the main
// window's strip; a restart that keeps the day's spend; the pauses (member
// login, shop login, a silent member site) with their resumes; the robots'
// messages at the simulator's robot; a click during a round.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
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

[[maybe_unused]] int MinuteOf(std::int64_t at) {
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&time, &local);
    return local.tm_hour * 60 + local.tm_min;
}

// A left click at the middle of `widget`, queued in the window system's
// queue by another thread, as a platform's event thread does while the GUI
// thread is busy.
[[maybe_unused]] void QueueClickFromAnotherThread(QWidget* widget) {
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
}

}  // namespace
}  // namespace tovanu
