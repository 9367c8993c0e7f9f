// The seller's whole road through the program's own wiring, the real windows
// offscreen: import N paid orders from the marketplace, check them, place one
// gift order each and consign all N in the batch-shipping window. The
// simulator runs as a child process (tracking numbers given at once, the
// seller's shop login handed in as a cookie), so the figures are the
// client's own: CPU time from getrusage(RUSAGE_SELF) and wall time, per
// order. The marketplace's certificate is checked against a copy of the
// system's CA bundle with the simulator's CA appended.
//
// Baseline: the same requests (read back from the simulator's request log)
// sent again by bare libcurl to a fresh simulator: the same count, methods,
// targets and bodies, over connections kept as the client keeps them, the
// same CA bundle.
//
//   bench/road/tovanu_road_bench [--orders N] [--repetitions R] [--product-only]
//                                [--latency MS]
// (--product-only leaves the baseline out, for a profiler.)
//
// At a distance (--latency MS: both sites that round trip away, the batch
// window's own pause between rows kept) it prints each step's wall time
// next to the least time the same requests need at that distance (one round
// trip per request, the import's detail pages four to one, plus the pauses
// between rows; see StepBound), from the requests the simulator recorded
// between the marks the bench sets after each step. No baseline is run then.
//
// Prints each repetition's figures and the medians; exits 1 when a road or
// a replay did not go through.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "RequestReplay.h"
#include "SimulatorProcess.h"
#include "StepBound.h"
#include "app/ProcessObjects.h"
#include "app/Program.h"
#include "data/AllocatorTuning.h"
#include "data/Charset.h"
#include "gui/GuiPumpHooks.h"
#include "gui/Notifier.h"
#include "gui/PlaceholderPane.h"
#include "http/WinHttpApiBatch.h"
#include "shipping/ui/BatchOrderModel.h"
#include "shipping/ui/BatchShippingWindow.h"
#include "shop/MarketRouting.h"
#include "sim/SimData.h"
#include "sim/Simulator.h"

namespace {

using namespace tovanu;
using namespace tovanu::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The member-site target the bench asks for right before the road starts;
// the baseline sends what the simulator received after it. At a distance
// it is asked for after each step as well, to tell the steps' requests apart.
constexpr char kMarker[] = "/road-bench-start";

// The batch window's pause between rows, as the product ships it.
constexpr int kProductPauseMs = 200;

constexpr int kSteps = 4;
constexpr const char* kStepNames[kSteps] = {"import", "check", "ordering", "consignment"};

class RecordingNotifier : public Notifier {
public:
    void Show(std::string_view text) override { messages.emplace_back(text); }
    bool Ask(std::string_view) override { return true; }
    std::vector<std::string> messages;
};

struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    // Client CPU per order in ms: import, check, ordering (up to the batch
    // window), consignment.
    std::array<double, kSteps> phases{};
    // Wall time of each step in seconds, and the least time its requests
    // need (only at a distance).
    std::array<double, kSteps> stepWall{};
    std::array<double, kSteps> stepBound{};
    std::array<StepBound, kSteps> stepRequests{};
};

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Measures `work` (CPU of this process and wall time).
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

// One started simulator with N numbered orders, its files in `directory`.
bool StartSimulator(SimulatorProcess& simulator, const fs::path& directory, int orders,
                    int latencyMs = 0) {
    std::string error;
    if (!simulator.Start(
            TOVANU_SIMULATOR_FILE,
            {"--port", "0", "--market-port", "0", "--tracking-delay", "0", "--orders",
             std::to_string(orders), "--balance", "100000", "--ca-file",
             (directory / "ca.pem").string(), "--seller-cookie-file",
             (directory / "seller-cookie").string(), "--request-log",
             (directory / "requests.log").string(), "--latency", std::to_string(latencyMs)},
            error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return WriteBundle(directory / "ca.pem", directory / "bundle.pem");
}

// Runs `action` on the next modal window once it shows, from the event loop
// that window runs.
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

// The product's road; false (with the reason on stderr) when it did not go
// through.
bool ProductRoad(const fs::path& directory, int orders, int latencyMs, Figures& figures) {
    SimulatorProcess simulator;
    if (!StartSimulator(simulator, directory, orders, latencyMs)) return false;
    const fs::path run = directory / "run";
    fs::create_directories(run);
    RecordingNotifier notes;
    ScopedNotifier scoped(notes);
    GuiPumpHooks pumpHooks;
    auto objects = std::make_unique<ProcessObjects>(run);
    objects->siteDomain = simulator.MemberDomain();
    std::string error;
    if (!RouteMarketTo(objects->shopClient->Hosts(), "127.0.0.1", simulator.MarketPort(),
                       (directory / "bundle.pem").string(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    auto program = std::make_unique<Program>(
        *objects, run, [](QWidget* parent) { return new PlaceholderPane(parent); });
    program->Window().resize(1280, 800);
    program->Window().show();
    const MainWindowControls& c = program->Window().Controls();

    // Before the road: the member login, and the shop login handed in.
    c.accountBox->setText(QString::fromUtf8(sim::kDemoUserName));
    c.passwordBox->setText(QString::fromUtf8(sim::kDemoPassword));
    QTest::mouseClick(c.loginButton, Qt::LeftButton);
    const std::string cookie = ReadFile(directory / "seller-cookie");
    objects->shopCookie = {cookie, cookie};
    c.shopName->setText(QString::fromUtf8(sim::kDemoSellerName));
    QApplication::processEvents();
    if (notes.messages != std::vector<std::string>{charset::Gbk("用户登陆成功")}) {
        std::fprintf(stderr, "the member login failed\n");
        return false;
    }
    const std::string& domain = simulator.MemberDomain();
    const int memberPort = std::atoi(domain.substr(domain.rfind(':') + 1).c_str());
    const auto mark = [memberPort] { sim::SimFetch("127.0.0.1", memberPort, "GET", kMarker); };
    mark();
    notes.messages.clear();

    // Each step's start and end: CPU seconds and wall time. At a distance
    // the marker request between two steps is in neither.
    const bool distant = latencyMs > 0;
    std::array<double, kSteps> cpuStart{}, cpuEnd{};
    std::array<Clock::time_point, kSteps> wallStart{}, wallEnd{};
    const auto begin = [&](int step) {
        cpuStart[step] = CpuSeconds();
        wallStart[step] = Clock::now();
    };
    const auto end = [&](int step) {
        wallEnd[step] = Clock::now();
        cpuEnd[step] = CpuSeconds();
        if (distant) mark();
    };
    int shipped = -1;
    figures = Measure([&] {
        begin(0);
        QTest::mouseClick(c.fetchOrdersButton, Qt::LeftButton);
        end(0);
        begin(1);
        QTest::mouseClick(c.checkButton, Qt::LeftButton);
        end(1);
        begin(2);
        OnModal([&](QWidget* modal) {
            if (auto* batch = qobject_cast<BatchShippingWindow*>(modal)) {
                end(2);
                begin(3);
                QTest::mouseClick(batch->Controls().latestButton, Qt::LeftButton);
                if (!distant) batch->SetPauseMs(0);
                QTest::mouseClick(batch->Controls().shipButton, Qt::LeftButton);
                end(3);
                shipped = 0;
                for (int row = 0; row < batch->Orders().rowCount(); ++row) {
                    shipped += batch->Orders().CellText(row, BatchOrderModel::kSyncColumn) ==
                               charset::Gbk("已发货");
                }
            }
            modal->close();
        });
        QTest::mouseClick(c.placeOrderButton, Qt::LeftButton);
    });
    for (int step = 0; step < kSteps; ++step) {
        figures.phases[step] = (cpuEnd[step] - cpuStart[step]) * 1e3 / orders;
        figures.stepWall[step] =
            std::chrono::duration<double>(wallEnd[step] - wallStart[step]).count();
    }
    const std::string count = std::to_string(orders);
    const std::string pages = std::to_string((orders + 14) / 15);
    const std::string placed = charset::Gbk("下单成功，共" + count + "单，");
    const bool told =
        notes.messages.size() == 3 &&
        notes.messages[0] == charset::Gbk("获取完成：共" + pages + "页，新增" + count + "单") &&
        notes.messages[1].rfind(placed, 0) == 0 &&
        notes.messages[2] == charset::Gbk("同步完成：已发货" + count + "，失败0，跳过0");
    program.reset();
    objects.reset();
    EndMarketRouting();
    const bool stopped = simulator.Stop();
    if (shipped != orders || !told || !stopped) {
        std::fprintf(stderr, "the road did not go through: %d shipped; messages:\n", shipped);
        for (const auto& message : notes.messages)
            std::fprintf(stderr, "  %s\n", charset::GbkToUtf8(message).c_str());
        return false;
    }
    if (distant) {
        const auto steps = StepBound::Steps(
            RequestReplay::ReadAll((directory / "requests.log").string()), kMarker);
        if (steps.size() != kSteps) {
            std::fprintf(stderr, "the simulator's log holds %zu steps, not %d\n", steps.size(),
                         kSteps);
            return false;
        }
        for (int step = 0; step < kSteps; ++step) {
            figures.stepRequests[step] = StepBound::Of(steps[step]);
            // The import's detail pages go four at once (pages + details / 4).
            if (step == 0) figures.stepRequests[step].detailWidth = WinHttpApiBatch::kMaxInFlight;
            // The consignment waits the window's pause between two rows.
            const double pausesMs = step == 3 ? double(kProductPauseMs) * (orders - 1) : 0;
            figures.stepBound[step] = figures.stepRequests[step].Seconds(latencyMs, pausesMs);
        }
    }
    return true;
}

// The baseline: the requests of the product's road (from the simulator's
// log in `productDirectory`) sent again by bare libcurl to a fresh simulator.
bool BaselineRoad(const fs::path& productDirectory, const fs::path& directory, int orders,
                  Figures& figures) {
    const std::vector<LoggedRequest> requests =
        RequestReplay::ReadLog((productDirectory / "requests.log").string(), kMarker);
    if (requests.empty()) {
        std::fprintf(stderr, "no requests recorded after the marker\n");
        return false;
    }
    SimulatorProcess simulator;
    if (!StartSimulator(simulator, directory, orders)) return false;
    RequestReplay replay(simulator.MemberDomain(), simulator.MarketPort(),
                         (directory / "bundle.pem").string(),
                         ReadFile(directory / "seller-cookie"));
    ReplayOutcome outcome;
    figures = Measure([&] { outcome = replay.Send(requests); });
    simulator.Stop();
    if (outcome.failed > 0) {
        std::fprintf(stderr, "%zu of %zu replayed requests failed\n", outcome.failed, outcome.sent);
        return false;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Ratio(double wall, double bound) {
    if (bound <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", wall / bound);
    return text;
}

// The road at a distance: each step's wall time next to its lower bound, per
// repetition and as medians; 0 when every road went through.
int DistantRoad(const fs::path& root, int orders, int repetitions, int latencyMs) {
    std::printf(
        "road of %d orders at %d ms round trip, %d ms between consignment rows; wall time in s\n",
        orders, latencyMs, kProductPauseMs);
    std::printf("%-4s %-12s %10s %10s %7s %9s %9s %6s %12s\n", "run", "step", "wall_s", "bound_s",
                "ratio", "member_rq", "market_rq", "hosts", "client_cpu_s");
    std::array<std::vector<double>, kSteps> walls, bounds, ratios;
    for (int run = 1; run <= repetitions; ++run) {
        const fs::path directory = root / ("distant-" + std::to_string(run));
        fs::create_directories(directory);
        Figures product;
        if (!ProductRoad(directory, orders, latencyMs, product)) return 1;
        for (int step = 0; step < kSteps; ++step) {
            const double wall = product.stepWall[step];
            const double bound = product.stepBound[step];
            const StepBound& requests = product.stepRequests[step];
            walls[step].push_back(wall);
            bounds[step].push_back(bound);
            if (bound > 0) ratios[step].push_back(wall / bound);
            // A step without requests (the check) has no bound to compare with.
            std::printf("%-4d %-12s %10.2f %10.2f %7s %9zu %9zu %6zu %12.2f\n", run,
                        kStepNames[step], wall, bound, Ratio(wall, bound).c_str(),
                        requests.memberRequests, requests.marketRequests, requests.hosts,
                        product.phases[step] * orders / 1e3);
        }
        std::fflush(stdout);
    }
    for (int step = 0; step < kSteps; ++step) {
        std::printf("%-4s %-12s %10.2f %10.2f %7s\n", "med", kStepNames[step], Median(walls[step]),
                    Median(bounds[step]),
                    ratios[step].empty() ? "-" : Ratio(Median(ratios[step]), 1).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tovanu::TuneAllocator();  // as the program's own main does
    int orders = 1000;
    int repetitions = 5;
    int latencyMs = 0;
    bool productOnly = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--orders") == 0 && hasValue) {
            orders = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--repetitions") == 0 && hasValue) {
            repetitions = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--latency") == 0 && hasValue) {
            latencyMs = std::atoi(argv[++i]);
            if (latencyMs <= 0) orders = 0;
        } else if (std::strcmp(argv[i], "--product-only") == 0) {
            productOnly = true;
        } else {
            orders = 0;
        }
    }
    if (orders <= 0 || repetitions <= 0) {
        std::fprintf(stderr,
                     "usage: tovanu_road_bench [--orders N] [--repetitions R] [--product-only] "
                     "[--latency MS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path root =
        fs::temp_directory_path() / ("tovanu-road-bench-" + std::to_string(::getpid()));
    if (latencyMs > 0) {
        const int status = DistantRoad(root, orders, repetitions, latencyMs);
        std::error_code error;
        fs::remove_all(root, error);
        return status;
    }
    std::vector<double> productCpu, productWall, baselineCpu, baselineWall, ratioCpu;
    std::printf("road of %d orders; per order, in ms\n", orders);
    std::printf("%-4s %14s %14s %14s %14s %10s\n", "run", "product_cpu", "product_wall",
                "baseline_cpu", "baseline_wall", "cpu_ratio");
    bool ok = true;
    for (int run = 1; run <= repetitions && ok; ++run) {
        const fs::path productDirectory = root / ("product-" + std::to_string(run));
        const fs::path baselineDirectory = root / ("baseline-" + std::to_string(run));
        fs::create_directories(productDirectory);
        fs::create_directories(baselineDirectory);
        Figures product, baseline;
        ok = ProductRoad(productDirectory, orders, 0, product) &&
             (productOnly || BaselineRoad(productDirectory, baselineDirectory, orders, baseline));
        if (!ok) break;
        const double perOrder = 1000.0 / orders;
        productCpu.push_back(product.cpuSeconds * perOrder);
        productWall.push_back(product.wallSeconds * perOrder);
        baselineCpu.push_back(baseline.cpuSeconds * perOrder);
        baselineWall.push_back(baseline.wallSeconds * perOrder);
        ratioCpu.push_back(baseline.cpuSeconds > 0 ? product.cpuSeconds / baseline.cpuSeconds : 0);
        std::printf("%-4d %14.3f %14.3f %14.3f %14.3f %10.2f\n", run, productCpu.back(),
                    productWall.back(), baselineCpu.back(), baselineWall.back(), ratioCpu.back());
        std::printf(
            "     client cpu by step: import %.3f, check %.3f, ordering %.3f, "
            "consignment %.3f\n",
            product.phases[0], product.phases[1], product.phases[2], product.phases[3]);
        std::fflush(stdout);
    }
    std::error_code error;
    fs::remove_all(root, error);
    if (!ok) return 1;
    std::printf("%-4s %14.3f %14.3f %14.3f %14.3f %10.2f\n", "med", Median(productCpu),
                Median(productWall), Median(baselineCpu), Median(baselineWall), Median(ratioCpu));
    return 0;
}
