// A 全自动 round of N new paid orders (FullRound::Run: import, check, decide,
// one gift order) next to the seller's manual road for the same N orders
// through the program's own windows, offscreen: 订单获取, 检测 and
// 购买当前类型 clicked, up to the batch window that the order opens. Each
// path runs against a fresh simulator in a child process (tracking numbers
// at once, the shop login handed in as a cookie), so the CPU figures are
// the client's own: getrusage(RUSAGE_SELF) and wall time, per order.
//
//   bench/autopilot/tovanu_round_bench [--orders N] [--repetitions R]
//
// Prints one line per path and repetition, then the medians; exits 1 when a
// path did not order all N.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SimulatorProcess.h"
#include "app/ProcessObjects.h"
#include "app/Program.h"
#include "autopilot/FullRound.h"
#include "data/AllocatorTuning.h"
#include "data/Charset.h"
#include "data/JsonDocument.h"
#include "gui/GuiPumpHooks.h"
#include "gui/Notifier.h"
#include "gui/PlaceholderPane.h"
#include "journal/ShipmentJournal.h"
#include "shop/MarketRouting.h"
#include "sim/SimData.h"

namespace {

using namespace tovanu;
using namespace tovanu::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class RecordingNotifier : public Notifier {
public:
    void Show(std::string_view text) override { messages.emplace_back(text); }
    bool Ask(std::string_view) override { return true; }
    std::vector<std::string> messages;
};

struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Work>
Figures Measure(Work&& work) {
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    work();
    return {CpuSeconds() - cpu, std::chrono::duration<double>(Clock::now() - start).count()};
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of the system's CA bundle with the simulator's CA appended.
bool WriteBundle(const fs::path& simulatorCa, const fs::path& bundle) {
    const std::string system = ReadFile("/etc/ssl/certs/ca-certificates.crt");
    const std::string ca = ReadFile(simulatorCa);
    if (system.empty() || ca.empty()) return false;
    std::ofstream out(bundle, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << system << "\n" << ca << std::flush);
}

bool StartSimulator(SimulatorProcess& simulator, const fs::path& directory, int orders) {
    std::string error;
    if (!simulator.Start(TOVANU_SIMULATOR_FILE,
                         {"--port", "0", "--market-port", "0", "--tracking-delay", "0", "--orders",
                          std::to_string(orders), "--balance", "100000", "--ca-file",
                          (directory / "ca.pem").string(), "--seller-cookie-file",
                          (directory / "seller-cookie").string()},
                         error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return WriteBundle(directory / "ca.pem", directory / "bundle.pem");
}

// The process objects of one path, routed to `simulator`, the shop login
// handed in; null (with the reason on stderr) when routing failed.
std::unique_ptr<ProcessObjects> Objects(const SimulatorProcess& simulator,
                                        const fs::path& directory, const fs::path& run) {
    auto objects = std::make_unique<ProcessObjects>(run);
    objects->siteDomain = simulator.MemberDomain();
    std::string error;
    if (!RouteMarketTo(objects->shopClient->Hosts(), "127.0.0.1", simulator.MarketPort(),
                       (directory / "bundle.pem").string(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    const std::string cookie = ReadFile(directory / "seller-cookie");
    objects->shopCookie = {cookie, cookie};
    return objects;
}

// The first item of a member-site list reply, as the workspace page keeps it.
std::string FirstItem(const JsonDocument& reply) {
    const JsonDocument items = reply.GetObject("list");
    return items.GetCount("") > 0 ? items.GetArrayItem(0).ToJson() : std::string();
}

// 全自动's round; false when it did not order all N.
bool RoundPath(const fs::path& directory, int orders, Figures& figures) {
    SimulatorProcess simulator;
    if (!StartSimulator(simulator, directory, orders)) return false;
    const fs::path run = directory / "run";
    fs::create_directories(run / "config" / "tmp");
    auto objects = Objects(simulator, directory, run);
    if (!objects) return false;
    auto journal = ShipmentJournal::Open(run / "config" / "journal.db").journal;
    if (!journal) {
        std::fprintf(stderr, "the journal did not open\n");
        return false;
    }
    objects->shopClient->SetJournal(journal.get());
    MemberApi& api = *objects->memberApi;
    api.SetSiteDomain(simulator.MemberDomain());
    if (api.Login(sim::kDemoUserName, sim::kDemoPassword).GetText("status") != "1") {
        std::fprintf(stderr, "the member login failed\n");
        return false;
    }
    FullRound::Settings settings;
    settings.giftRecord = FirstItem(api.GetGiftTypes());
    settings.senderRecord = FirstItem(api.GetSenderAddresses());
    settings.priceCap = 100000;
    settings.dailyBudget = 10000000;
    FullRound round(api, *objects->shopClient, journal.get());
    FullRound::Result result;
    figures = Measure(
        [&] { result = round.Run(settings, static_cast<std::int64_t>(std::time(nullptr))); });
    objects->shopClient->SetJournal(nullptr);
    journal.reset();
    objects.reset();
    EndMarketRouting();
    simulator.Stop();
    if (result.newOrders != orders || result.ordered != orders) {
        std::fprintf(stderr, "the round did not go through: %s / %s\n",
                     charset::GbkToUtf8(result.StatusText()).c_str(),
                     charset::GbkToUtf8(result.importMessage + " " + result.siteMessage).c_str());
        return false;
    }
    return true;
}

// Runs `action` on the next modal window once it shows.
void OnModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// The seller's road through the windows: 订单获取, 检测, 购买当前类型, up to
// the batch window; false when it did not order all N.
bool ManualPath(const fs::path& directory, int orders, Figures& figures) {
    SimulatorProcess simulator;
    if (!StartSimulator(simulator, directory, orders)) return false;
    const fs::path run = directory / "run";
    fs::create_directories(run);
    RecordingNotifier notes;
    ScopedNotifier scoped(notes);
    GuiPumpHooks pumpHooks;
    auto objects = Objects(simulator, directory, run);
    if (!objects) return false;
    auto program = std::make_unique<Program>(
        *objects, run, [](QWidget* parent) { return new PlaceholderPane(parent); });
    program->Window().resize(1280, 800);
    program->Window().show();
    const MainWindowControls& c = program->Window().Controls();
    c.accountBox->setText(QString::fromUtf8(sim::kDemoUserName));
    c.passwordBox->setText(QString::fromUtf8(sim::kDemoPassword));
    QTest::mouseClick(c.loginButton, Qt::LeftButton);
    c.shopName->setText(QString::fromUtf8(sim::kDemoSellerName));
    QApplication::processEvents();
    if (notes.messages != std::vector<std::string>{charset::Gbk("用户登陆成功")}) {
        std::fprintf(stderr, "the member login failed\n");
        return false;
    }
    notes.messages.clear();
    Figures ordering;
    Clock::time_point started;
    double cpuStarted = 0;
    figures = Measure([&] {
        started = Clock::now();
        cpuStarted = CpuSeconds();
        QTest::mouseClick(c.fetchOrdersButton, Qt::LeftButton);
        QTest::mouseClick(c.checkButton, Qt::LeftButton);
        OnModal([&](QWidget* modal) {
            // The order is placed once the batch window opens: the road's end.
            ordering = {CpuSeconds() - cpuStarted,
                        std::chrono::duration<double>(Clock::now() - started).count()};
            modal->close();
        });
        QTest::mouseClick(c.placeOrderButton, Qt::LeftButton);
    });
    figures = ordering;
    program.reset();
    objects.reset();
    EndMarketRouting();
    simulator.Stop();
    const std::string placed = charset::Gbk("下单成功，共" + std::to_string(orders) + "单，");
    const bool told = notes.messages.size() == 2 && notes.messages[1].rfind(placed, 0) == 0;
    if (!told) {
        std::fprintf(stderr, "the manual road did not go through; messages:\n");
        for (const auto& message : notes.messages)
            std::fprintf(stderr, "  %s\n", charset::GbkToUtf8(message).c_str());
        return false;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    tovanu::TuneAllocator();
    int orders = 100;
    int repetitions = 5;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--orders") == 0 && hasValue) {
            orders = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--repetitions") == 0 && hasValue) {
            repetitions = std::atoi(argv[++i]);
        } else {
            orders = 0;
        }
    }
    if (orders <= 0 || repetitions <= 0) {
        std::fprintf(stderr, "usage: tovanu_round_bench [--orders N] [--repetitions R]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path root =
        fs::temp_directory_path() / ("tovanu-round-bench-" + std::to_string(::getpid()));
    std::vector<double> roundCpu, roundWall, manualCpu, manualWall;
    std::printf("%d new paid orders imported, checked and ordered; per order, in ms\n", orders);
    std::printf("%-4s %-8s %10s %10s\n", "run", "path", "cpu_ms", "wall_ms");
    bool ok = true;
    const double perOrder = 1000.0 / orders;
    for (int run = 1; run <= repetitions && ok; ++run) {
        // The two paths in turn, so a drift of the machine touches both.
        Figures round, manual;
        const fs::path roundDirectory = root / ("round-" + std::to_string(run));
        const fs::path manualDirectory = root / ("manual-" + std::to_string(run));
        fs::create_directories(roundDirectory);
        fs::create_directories(manualDirectory);
        ok =
            RoundPath(roundDirectory, orders, round) && ManualPath(manualDirectory, orders, manual);
        if (!ok) break;
        roundCpu.push_back(round.cpuSeconds * perOrder);
        roundWall.push_back(round.wallSeconds * perOrder);
        manualCpu.push_back(manual.cpuSeconds * perOrder);
        manualWall.push_back(manual.wallSeconds * perOrder);
        std::printf("%-4d %-8s %10.3f %10.3f\n", run, "round", roundCpu.back(), roundWall.back());
        std::printf("%-4d %-8s %10.3f %10.3f\n", run, "manual", manualCpu.back(),
                    manualWall.back());
        std::fflush(stdout);
    }
    std::error_code error;
    fs::remove_all(root, error);
    if (!ok) return 1;
    std::printf("%-4s %-8s %10.3f %10.3f\n", "med", "round", Median(roundCpu), Median(roundWall));
    std::printf("%-4s %-8s %10.3f %10.3f\n", "med", "manual", Median(manualCpu),
                Median(manualWall));
    return 0;
}
