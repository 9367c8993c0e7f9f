// The seller's click during a background round: the program's wiring with
// its real windows offscreen, 自动发货 consigning N orders in a round (the
// product's 200 ms between rows), and 20 clicks on the main window's 订单获取
// put into the window system's queue by another thread, as a platform's
// event thread does, spaced so that they fall both inside the round's steps
// and between them. Latency: from the click's entry into the queue to the
// start of the button's handler (which only notes the time, so the round
// goes on). The simulator runs in this process on threads of its own; at
// --latency MS both sites are that round trip away.
//
//   bench/autopilot/tovanu_click_bench [--orders N] [--clicks C] [--latency MS]
//                                      [--repetitions R]
//
// Prints each repetition's median and worst, then their medians; exits 1 when
// a click was lost or came outside the round.
#include <qpa/qwindowsysteminterface.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ProcessObjects.h"
#include "app/Program.h"
#include "autopilot/Autopilot.h"
#include "autopilot/FullAuto.h"
#include "autopilot/FullAutoSettings.h"
#include "data/AllocatorTuning.h"
#include "data/Charset.h"
#include "data/JsonDocument.h"
#include "gui/GuiPumpHooks.h"
#include "gui/Notifier.h"
#include "gui/PlaceholderPane.h"
#include "member/MemberApi.h"
#include "shop/MarketRouting.h"
#include "sim/Simulator.h"

namespace {

using namespace tovanu;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class QuietNotifier : public Notifier {
public:
    void Show(std::string_view) override {}
    bool Ask(std::string_view) override { return true; }
};

// One gift order for the first `count` marketplace orders, their tracking
// numbers issued: the rows of the next 自动发货 round.
bool PlaceGiftOrders(MemberApi& api, sim::Simulator& sim, int count) {
    std::string receipt;
    const auto orders = sim.MarketOrders().All();
    if (orders.size() < static_cast<std::size_t>(count)) return false;
    for (int i = 0; i < count; ++i) {
        const sim::MarketOrder& order = orders[static_cast<std::size_t>(i)];
        receipt += charset::Gbk(order.name + "," + order.mobile + "," + order.province + " " +
                                order.city + " " + order.district + " " + order.street + ",") +
                   order.orderNumber + "\r\n";
    }
    const std::string status =
        api.PlaceOrder("type_id=" + api.GetGiftTypes().GetText("lipin_in") +
                       "&delivery=" + api.GetSenderAddresses().GetText("address_in") +
                       "&receipt=" + MemberApi::EncodeParam(receipt))
            .GetText("status");
    sim.Member().IssueTrackingNumbers();  // those the site did not issue at once
    return status == "1";
}

struct Latencies {
    double medianMs = 0;
    double worstMs = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One round with `clicks` clicks during it; false when a click was lost or
// handled outside the round.
bool ClicksDuringARound(int orders, int clicks, int latencyMs, Latencies& figures) {
    sim::SimulatorOptions options;
    options.seed.marketOrders = sim::NumberedMarketOrders(orders);
    options.member.trackingDelay = std::chrono::milliseconds(0);
    options.latency = std::chrono::milliseconds(latencyMs);
    sim::Simulator sim(options);
    if (!sim.Start()) return false;
    const fs::path run =
        fs::temp_directory_path() / ("tovanu-click-bench-" + std::to_string(::getpid()));
    fs::create_directories(run / "config" / "tmp");
    QuietNotifier notes;
    ScopedNotifier scoped(notes);
    GuiPumpHooks pumpHooks;
    auto objects = std::make_unique<ProcessObjects>(run);
    objects->siteDomain = sim.MemberDomain();
    if (!RouteMarketTo(objects->shopClient->Hosts(), "127.0.0.1", sim.MarketPort(), sim.CaFile())) {
        return false;
    }
    const std::string cookie = sim.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
    objects->shopCookie = {cookie, cookie};
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    auto program = std::make_unique<Program>(
        *objects, run, [](QWidget* parent) { return new PlaceholderPane(parent); },
        ProgramHooks{{}, [&now] { return now; }});
    program->Window().resize(1280, 800);
    program->Window().show();
    bool ok = QTest::qWaitForWindowExposed(&program->Window());
    const MainWindowControls& c = program->Window().Controls();
    c.shopName->setText(QString::fromUtf8(sim::kDemoSellerName));
    MemberApi& api = *objects->memberApi;
    ok = ok && api.Login(sim::kDemoUserName, sim::kDemoPassword).GetText("status") == "1" &&
         PlaceGiftOrders(api, sim, orders);
    Autopilot& autopilot = program->Background();
    autopilot.SetShippingOn(true);
    autopilot.SetPauseMs(200);

    // The click's time in the queue, and when its handler began.
    std::vector<Clock::time_point> queued(static_cast<std::size_t>(clicks));
    std::vector<Clock::time_point> handled;
    std::atomic<int> queuedCount{0};
    bool outsideRound = false;
    program->Window().Handlers().fetchOrders = [&] {
        handled.push_back(Clock::now());
        outsideRound = outsideRound || !autopilot.Schedule().RoundRunning();
    };
    QWidget* top = c.fetchOrdersButton->window();
    QWindow* window = top->windowHandle();
    const QPointF local =
        c.fetchOrdersButton->mapTo(top, QRectF(c.fetchOrdersButton->rect()).center().toPoint());
    const QPointF global = top->mapToGlobal(local.toPoint());

    now += 11 * 60;  // the round is due
    autopilot.Tick();
    // 173 ms apart: not in step with the rows, so the clicks fall both inside
    // a row's requests and in the pauses between rows.
    std::thread input([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < clicks; ++i) {
            queued[static_cast<std::size_t>(i)] = Clock::now();
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
            queuedCount = i + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(173));
        }
    });
    ok = ok && QTest::qWaitFor(
                   [&] {
                       return queuedCount == clicks &&
                              handled.size() == static_cast<std::size_t>(clicks);
                   },
                   60000);
    input.join();
    const bool ended =
        QTest::qWaitFor([&] { return !autopilot.Schedule().RoundRunning(); }, 120000);
    ok = ok && ended;
    const int shipped = static_cast<int>(sim.Market().Consignments().size());
    program.reset();
    objects.reset();
    EndMarketRouting();
    std::error_code error;
    fs::remove_all(run, error);
    if (!ok || handled.size() != static_cast<std::size_t>(clicks) || outsideRound ||
        shipped != orders) {
        std::fprintf(stderr, "%zu of %d clicks handled%s; %d of %d orders posted\n", handled.size(),
                     clicks, outsideRound ? ", some after the round" : "", shipped, orders);
        return false;
    }
    std::vector<double> ms;
    for (int i = 0; i < clicks; ++i) {
        ms.push_back(std::chrono::duration<double, std::milli>(
                         handled[static_cast<std::size_t>(i)] - queued[static_cast<std::size_t>(i)])
                         .count());
    }
    figures = {Median(ms), *std::max_element(ms.begin(), ms.end())};
    return true;
}

// The list item whose `key` is `id`, as the workspace page keeps it.
std::string Item(const JsonDocument& reply, const std::string& key, const std::string& id) {
    const JsonDocument items = reply.GetObject("list");
    for (int i = 0; i < items.GetCount(""); ++i) {
        const JsonDocument item = items.GetArrayItem(i);
        if (item.GetText(key) == id) return item.ToJson();
    }
    return {};
}

// 全自动's rounds, each of `orders` new paid orders, until `clicks` clicks
// queued while a round ran were handled; false when one was lost or a round
// did not order its orders.
bool ClicksDuringFullAutoRounds(int orders, int clicks, int latencyMs, Latencies& figures,
                                int& rounds) {
    sim::SimulatorOptions options;
    options.seed.marketOrders.clear();
    options.member.trackingDelay = std::chrono::milliseconds(0);
    options.latency = std::chrono::milliseconds(latencyMs);
    sim::Simulator sim(options);
    if (!sim.Start()) return false;
    sim.Member().SetBalance(sim::kDemoUserName, 100000000);
    const fs::path run =
        fs::temp_directory_path() / ("tovanu-click-bench-" + std::to_string(::getpid()));
    fs::create_directories(run / "config" / "tmp");
    QuietNotifier notes;
    ScopedNotifier scoped(notes);
    GuiPumpHooks pumpHooks;
    auto objects = std::make_unique<ProcessObjects>(run);
    objects->siteDomain = sim.MemberDomain();
    if (!RouteMarketTo(objects->shopClient->Hosts(), "127.0.0.1", sim.MarketPort(), sim.CaFile())) {
        return false;
    }
    const std::string cookie = sim.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
    objects->shopCookie = {cookie, cookie};
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    auto program = std::make_unique<Program>(
        *objects, run, [](QWidget* parent) { return new PlaceholderPane(parent); },
        ProgramHooks{{}, [&now] { return now; }});
    program->Window().resize(1280, 800);
    program->Window().show();
    bool ok = QTest::qWaitForWindowExposed(&program->Window());
    const MainWindowControls& c = program->Window().Controls();
    c.shopName->setText(QString::fromUtf8(sim::kDemoSellerName));
    MemberApi& api = *objects->memberApi;
    ok = ok && api.Login(sim::kDemoUserName, sim::kDemoPassword).GetText("status") == "1";
    Autopilot& autopilot = program->Background();
    FullAuto& full = autopilot.Full();
    FullAutoSettings settings;
    settings.giftRecord = Item(api.GetGiftTypes(), "item_id", "11");
    settings.senderRecord = Item(api.GetSenderAddresses(), "address_id", "101");
    settings.priceCap = 200;
    settings.dailyBudget = 100000000;
    settings.intervalMinutes = 30;
    settings.startMinute = 0;
    settings.endMinute = 24 * 60;
    ok = ok && full.Apply(settings).empty();

    // The clicks queued while a round ran, and when their handlers began.
    std::mutex mutex;
    std::vector<Clock::time_point> queued;  // guarded by mutex
    std::vector<Clock::time_point> handled;
    std::atomic<bool> inRound{false};
    std::atomic<bool> stop{false};
    program->Window().Handlers().fetchOrders = [&] { handled.push_back(Clock::now()); };
    QWidget* top = c.fetchOrdersButton->window();
    QWindow* window = top->windowHandle();
    const QPointF local =
        c.fetchOrdersButton->mapTo(top, QRectF(c.fetchOrdersButton->rect()).center().toPoint());
    const QPointF global = top->mapToGlobal(local.toPoint());

    // Between rounds: the next orders arrive and the next round falls due.
    rounds = 0;
    bool wasRunning = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const bool running = full.RoundRunning();
        inRound = running;
        if (wasRunning && !running) {
            ++rounds;
            std::size_t taken = 0;
            {
                std::lock_guard lock(mutex);
                taken = queued.size();
            }
            if (taken < static_cast<std::size_t>(clicks)) {
                sim.ArriveNewOrders(orders);
                now += 31 * 60;
                autopilot.Tick();
            }
        }
        wasRunning = running;
    });
    watch.start();
    sim.ArriveNewOrders(orders);
    ok = ok && full.SetOn(true);
    // 173 ms apart, so that they fall into each of the round's steps.
    std::thread input([&] {
        while (!stop) {
            if (inRound) {
                std::lock_guard lock(mutex);
                if (queued.size() < static_cast<std::size_t>(clicks)) {
                    queued.push_back(Clock::now());
                    QWindowSystemInterface::handleMouseEvent<
                        QWindowSystemInterface::AsynchronousDelivery>(
                        window, local, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress);
                    QWindowSystemInterface::handleMouseEvent<
                        QWindowSystemInterface::AsynchronousDelivery>(window, local, global,
                                                                      Qt::NoButton, Qt::LeftButton,
                                                                      QEvent::MouseButtonRelease);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(inRound ? 173 : 1));
        }
    });
    ok = ok && QTest::qWaitFor(
                   [&] {
                       std::lock_guard lock(mutex);
                       return queued.size() == static_cast<std::size_t>(clicks) &&
                              handled.size() == queued.size();
                   },
                   300000);
    stop = true;
    input.join();
    const bool ended = QTest::qWaitFor([&] { return !full.RoundRunning(); }, 120000);
    watch.stop();
    ok = ok && ended;
    const std::size_t placed = sim.Member().Orders().size();
    const std::size_t arrived = sim.NewOrdersArrived();
    full.SetOn(false);
    program.reset();
    objects.reset();
    EndMarketRouting();
    std::error_code error;
    fs::remove_all(run, error);
    if (!ok || handled.size() != static_cast<std::size_t>(clicks) || placed != arrived) {
        std::fprintf(stderr, "%zu of %d clicks handled; %zu of %zu orders placed in %d rounds\n",
                     handled.size(), clicks, placed, arrived, rounds);
        return false;
    }
    std::vector<double> ms;
    for (int i = 0; i < clicks; ++i) {
        ms.push_back(std::chrono::duration<double, std::milli>(
                         handled[static_cast<std::size_t>(i)] - queued[static_cast<std::size_t>(i)])
                         .count());
    }
    figures = {Median(ms), *std::max_element(ms.begin(), ms.end())};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    tovanu::TuneAllocator();
    int orders = 0;
    int clicks = 20;
    int latencyMs = 0;
    int repetitions = 5;
    bool fullAuto = false;
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--orders") == 0 && hasValue) {
            orders = std::atoi(argv[++i]);
            usable = usable && orders > 0;
        } else if (std::strcmp(argv[i], "--clicks") == 0 && hasValue) {
            clicks = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--latency") == 0 && hasValue) {
            latencyMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--repetitions") == 0 && hasValue) {
            repetitions = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--full-auto") == 0) {
            fullAuto = true;
        } else {
            usable = false;
        }
    }
    if (orders == 0) orders = fullAuto ? 100 : 40;
    if (!usable || clicks <= 0 || latencyMs < 0 || repetitions <= 0) {
        std::fprintf(stderr,
                     "usage: tovanu_click_bench [--full-auto] [--orders N] [--clicks C] "
                     "[--latency MS] [--repetitions R]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (fullAuto) {
        std::printf(
            "%d clicks on 订单获取 during 全自动 rounds of %d new orders, %d ms round trip\n",
            clicks, orders, latencyMs);
    } else {
        std::printf(
            "%d clicks on 订单获取 during a 自动发货 round of %d orders, %d ms round trip\n",
            clicks, orders, latencyMs);
    }
    std::printf("%-4s %12s %12s %8s\n", "run", "median_ms", "worst_ms", "rounds");
    std::vector<double> medians, worsts;
    for (int r = 1; r <= repetitions; ++r) {
        Latencies figures;
        int rounds = 1;
        const bool ok = fullAuto
                            ? ClicksDuringFullAutoRounds(orders, clicks, latencyMs, figures, rounds)
                            : ClicksDuringARound(orders, clicks, latencyMs, figures);
        if (!ok) return 1;
        medians.push_back(figures.medianMs);
        worsts.push_back(figures.worstMs);
        std::printf("%-4d %12.2f %12.2f %8d\n", r, figures.medianMs, figures.worstMs, rounds);
        std::fflush(stdout);
    }
    std::printf("%-4s %12.2f %12.2f\n", "med", Median(medians), Median(worsts));
    return 0;
}
