// 自动发货 as the program's background work, through the program's wiring
// against both simulators: the rounds go on with the batch window closed,
// the state comes back after a restart, the seller's click during a round is
// answered within a second, and 暂停/继续 on the main window's strip.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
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
#include "shipping/ui/BatchShippingWindow.h"
#include "shop/MarketRouting.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

using charset::Gbk;

// "17:40" of a time in China, by the C library (not the program's clock text).
std::string Clock(std::int64_t at) {
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&time, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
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

std::string ReadConfig(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class BackgroundWork : public ::testing::Test {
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
        ASSERT_EQ(objects_.memberApi->Login("demo", "demo123").GetText("status"), "1");
    }

    void TearDown() override {
        program_.reset();
        EndMarketRouting();
    }

    // The program's wiring, made (again) in the same run directory.
    void Start() {
        program_.reset();
        program_ = std::make_unique<Program>(
            objects_, run_.Path(),
            [](QWidget* parent) { return new test::FakeBrowserPane(parent); },
            ProgramHooks{{}, [this] { return now_; }});
        program_->Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program_->Window()));
        // The shop login's label, which 批量发货 asks for.
        C().shopName->setText(QStringLiteral("演示店铺"));
        Background().SetPauseMs(1);
    }

    const MainWindowControls& C() { return program_->Window().Controls(); }
    Autopilot& Background() { return program_->Background(); }
    std::string Strip() { return ToGbk(C().autoShippingStatus->text()); }

    // Opens 批量发货 by a queued click on the main window's button, runs
    // `inside` on the open window, then closes it by its close box.
    void InBatchWindow(const std::function<void(BatchShippingWindow&)>& inside) {
        bool acted = false;
        test::WhenModalShown([&](QWidget* modal) {
            auto* window = qobject_cast<BatchShippingWindow*>(modal);
            acted = true;
            if (window == nullptr) {
                ADD_FAILURE() << "not the batch window";
            } else {
                inside(*window);
            }
            test::QueueCloseRequest(modal);
        });
        test::QueueClick(C().batchShippingButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return acted && QApplication::activeModalWidget() == nullptr; }, 10000));
    }

    // One gift order per seeded marketplace order among the next `count`,
    // their tracking numbers issued.
    void PlaceGiftOrders(int count) {
        ASSERT_EQ(test::PlaceSeededGiftOrders(*objects_.memberApi, sim_, count, trades_), "1");
        ASSERT_EQ(sim_.Member().IssueTrackingNumbers(), count);
    }

    // The consignment posts the marketplace received for each order.
    std::vector<int> PostsPerOrder() { return test::PostsPerOrder(sim_, trades_); }

    std::vector<bool> Shipped() {
        std::vector<bool> shipped;
        for (const std::string& trade : trades_)
            shipped.push_back(sim_.MarketOrders().Find(trade)->state ==
                              sim::MarketOrderState::kShipped);
        return shipped;
    }

    // The program's timer: the due round begins now (the test's clock moved
    // on), then its rows come one by one from the program's own timer.
    void RunRound() {
        Background().Tick();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !Background().Schedule().RoundRunning(); }, 20000));
    }

    void SetFaults(const std::function<void(sim::MarketFaults&)>& change) {
        auto faults = sim_.Market().Faults();
        change(faults);
        sim_.Market().SetFaults(faults);
    }

    GuiPumpHooks hooks_;
    sim::Simulator sim_;
    test::TempRunDirectory run_;
    test::RecordingNotifier notes_;
    ScopedNotifier scoped_{notes_};
    ProcessObjects objects_{run_.Path()};
    std::unique_ptr<Program> program_;
    std::vector<std::string> trades_;
    // Near the system clock, which the member site stamps its orders by.
    std::int64_t now_ = static_cast<std::int64_t>(std::time(nullptr));
};

// Turned on in the batch window, which is then closed: the rounds go on
// without it, each order is posted once, and the main window's strip says
// what each round did.
TEST_F(BackgroundWork, RoundsGoOnWithTheBatchWindowClosed) {
    EXPECT_EQ(Strip(), Gbk("自动发货：未开启"));
    EXPECT_FALSE(C().backgroundPauseButton->isEnabled());
    InBatchWindow([](BatchShippingWindow& window) {
        test::ClickThroughQueue(window.Controls().autoBox);
        EXPECT_TRUE(window.Controls().autoBox->isChecked());
    });
    ASSERT_TRUE(Background().Schedule().On()) << "closing the window left it on";
    EXPECT_TRUE(notes_.questions.empty());
    EXPECT_EQ(Strip(), Gbk("自动发货：已开启；下次 ") + Clock(now_ + 600));

    PlaceGiftOrders(2);
    now_ += 600;
    const std::int64_t first = now_;
    RunRound();
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 1}));
    EXPECT_EQ(Shipped(), (std::vector<bool>{true, true}));
    EXPECT_EQ(Strip(), Gbk("自动发货：") + Clock(first) + Gbk(" 已发货2，失败0；下次 ") +
                           Clock(first + 600));

    // Two more orders; the first two are not posted again.
    PlaceGiftOrders(2);
    now_ += 600;
    const std::int64_t second = now_;
    RunRound();
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(Shipped(), (std::vector<bool>(4, true)));
    EXPECT_EQ(Strip(), Gbk("自动发货：") + Clock(second) + Gbk(" 已发货2，失败0；下次 ") +
                           Clock(second + 600));
    EXPECT_EQ(sim_.Market().Consignments().size(), 4u);
    // A picture of the main window with its strip, for test-output/.
    program_->Window().setWindowState(Qt::WindowNoState);
    program_->Window().resize(1280, 720);
    const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(output);
    EXPECT_TRUE(
        program_->Window().grab().save(output + "/main-window-background-strip.png", "PNG"));
}

// On, with an interval of 11 minutes: kept in Config.ini, asked about when
// the program closes, and on again after a restart of the wiring, with a
// notice on the strip; the batch window shows it ticked. Off: off after the
// next restart.
TEST_F(BackgroundWork, StateComesBackAfterARestart) {
    InBatchWindow([](BatchShippingWindow& window) {
        test::ClickThroughQueue(window.Controls().autoBox);
        test::KeyThroughQueue(window.Controls().intervalBox, Qt::Key_Up);
    });
    const std::string kept = ReadConfig(run_.Path() / "Config.ini");
    EXPECT_NE(kept.find(Gbk("自动发货=1")), std::string::npos) << kept;
    EXPECT_NE(kept.find(Gbk("自动发货间隔=11")), std::string::npos) << kept;

    // Closing the program asks first; "no" keeps it open.
    notes_.answer = false;
    test::QueueCloseRequest(&program_->Window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes_.questions.empty(); }, 10000));
    EXPECT_EQ(notes_.questions,
              std::vector<std::string>{Gbk("自动发货正在进行，关闭后将停止，确定关闭？")});
    EXPECT_TRUE(program_->Window().isVisible());

    now_ += 3600;
    Start();
    EXPECT_TRUE(Background().Schedule().On());
    EXPECT_EQ(ToGbk(C().backgroundNotice->text()), Gbk("自动发货已恢复（上次关闭时开启）"));
    EXPECT_TRUE(C().backgroundNotice->isVisible());
    EXPECT_EQ(Strip(), Gbk("自动发货：已开启；下次 ") + Clock(now_ + 11 * 60));
    EXPECT_TRUE(C().backgroundPauseButton->isEnabled());
    InBatchWindow([](BatchShippingWindow& window) {
        EXPECT_TRUE(window.Controls().autoBox->isChecked());
        EXPECT_EQ(window.Controls().intervalBox->value(), 11);
        test::ClickThroughQueue(window.Controls().autoBox);  // off
    });
    EXPECT_NE(ReadConfig(run_.Path() / "Config.ini").find(Gbk("自动发货=0")), std::string::npos);

    Start();
    EXPECT_FALSE(Background().Schedule().On());
    EXPECT_EQ(Strip(), Gbk("自动发货：未开启"));
    EXPECT_FALSE(C().backgroundNotice->isVisible());
    EXPECT_EQ(Background().Schedule().Interval(), 11);
    // Off: closing asks nothing.
    notes_.questions.clear();
    test::QueueCloseRequest(&program_->Window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program_->Window().isVisible(); }, 10000));
    EXPECT_TRUE(notes_.questions.empty());
}

// A click on the main window's 订单获取 queued while the round's post is
// held by the marketplace (the order already shipped there): the round
// yields at the end of that request, and the click is handled within a
// second of its queueing, before the round's next row; the round then goes
// on, and each order is posted once.
TEST_F(BackgroundWork, ClickDuringARoundIsAnsweredWithinASecond) {
    Background().SetShippingOn(true);
    Background().SetPauseMs(200);
    PlaceGiftOrders(3);
    SetFaults([](sim::MarketFaults& faults) {
        faults.holdReply = {"POST", "/user/consign.htm", 1};
    });

    QElapsedTimer sinceQueued;
    bool queuedInStep = false;
    std::optional<qint64> handledAfterMs;
    std::vector<int> postsWhenHandled;
    bool releasedBeforeHandled = false;
    bool released = false;
    MainWindowHandlers& handlers = program_->Window().Handlers();
    const auto fetch = handlers.fetchOrders;
    handlers.fetchOrders = [&] {
        handledAfterMs = sinceQueued.elapsed();
        postsWhenHandled = PostsPerOrder();
        releasedBeforeHandled = released;
        EXPECT_FALSE(BackgroundStep::Running());
        fetch();
    };
    // Once the first post has shipped its order and its reply is held, the
    // seller clicks; the marketplace lets the reply go 600 ms later.
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sim_.Market().Consignments().empty()) return;
        watch.stop();
        queuedInStep = BackgroundStep::Running();
        sinceQueued.start();
        QueueClickFromAnotherThread(C().fetchOrdersButton);
        QTimer::singleShot(600, [&] {
            released = true;
            SetFaults([](sim::MarketFaults& faults) { faults.holdReply = {}; });
        });
    });
    watch.start();
    now_ += 600;
    RunRound();

    EXPECT_TRUE(queuedInStep);
    ASSERT_TRUE(handledAfterMs.has_value()) << "the click was lost";
    EXPECT_LT(*handledAfterMs, 1000);
    EXPECT_TRUE(releasedBeforeHandled) << "handled before the held request ended";
    EXPECT_EQ(postsWhenHandled, (std::vector<int>{1, 0, 0})) << "the next row waited";
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Shipped(), (std::vector<bool>(3, true)));
}

// 暂停 and 继续 on the strip, by queued clicks: 暂停 during a round ends it
// before its next row and holds the rounds, even a due one; 继续 runs the due
// round at once, and it sends the rest, each order once.
TEST_F(BackgroundWork, PauseAndContinueOnTheStrip) {
    Background().SetShippingOn(true);
    Background().SetPauseMs(300);
    PlaceGiftOrders(3);
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (PostsPerOrder()[0] == 0) return;
        watch.stop();
        test::QueueClick(C().backgroundPauseButton);
    });
    watch.start();
    now_ += 600;
    const std::int64_t first = now_;
    RunRound();
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(Background().Held());
    EXPECT_EQ(Strip(), Gbk("自动发货：已暂停"));
    EXPECT_EQ(C().backgroundPauseButton->text(), QStringLiteral("继续"));

    now_ += 600;  // the next round is due, and held
    Background().Tick();
    QTest::qWait(50);
    EXPECT_FALSE(Background().Schedule().RoundRunning());
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 0, 0}));

    Background().SetPauseMs(1);
    test::QueueClick(C().backgroundPauseButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return PostsPerOrder() == std::vector<int>{1, 1, 1};
        },
        20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Background().Schedule().RoundRunning(); }, 20000));
    EXPECT_FALSE(Background().Held());
    EXPECT_EQ(C().backgroundPauseButton->text(), QStringLiteral("暂停"));
    EXPECT_EQ(Shipped(), (std::vector<bool>(3, true)));
    EXPECT_EQ(Strip(), Gbk("自动发货：") + Clock(now_) + Gbk(" 已发货2，失败0；下次 ") +
                           Clock(first + 1200));
}

// The window manager minimises the batch window: the main window goes with
// it; the main window restored brings the batch window back.
TEST_F(BackgroundWork, MinimisedBatchWindowGoesAndComesBackWithTheMainWindow) {
    bool mainMinimised = false;
    bool batchBack = false;
    InBatchWindow([&](BatchShippingWindow& window) {
        QWindowSystemInterface::handleWindowStateChanged<
            QWindowSystemInterface::AsynchronousDelivery>(window.windowHandle(),
                                                          Qt::WindowMinimized);
        mainMinimised = QTest::qWaitFor([&] { return program_->Window().isMinimized(); }, 5000);
        QWindowSystemInterface::handleWindowStateChanged<
            QWindowSystemInterface::AsynchronousDelivery>(program_->Window().windowHandle(),
                                                          Qt::WindowNoState);
        batchBack = QTest::qWaitFor(
            [&] {
                return !program_->Window().isMinimized() && !window.isMinimized() &&
                       window.isVisible() && QApplication::activeModalWidget() == &window;
            },
            5000);
    });
    EXPECT_TRUE(mainMinimised);
    EXPECT_TRUE(batchBack);
}

}  // namespace
}  // namespace tovanu
