// CPU while the autopilot waits between rounds: 自动发货 on (a round an hour,
// none due during the wait), stepped by the program's AutopilotTimer on a
// real event loop for N seconds, next to the same event loop without the
// autopilot. CPU of this process (getrusage) over the wall time of the
// wait, in percent of one core.
//
//   bench/autopilot/tovanu_idle_bench [--seconds N] [--repetitions R]
//
// Prints each repetition's two figures and the medians.
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AutopilotTimer.h"
#include "autopilot/Autopilot.h"
#include "data/AllocatorTuning.h"
#include "journal/ShipmentJournal.h"

namespace {

using namespace tovanu;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The event loop for `seconds`; CPU in percent of one core.
double WaitPercent(int seconds) {
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (CpuSeconds() - cpu) / wall * 100;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    tovanu::TuneAllocator();
    int seconds = 30;
    int repetitions = 5;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--repetitions") == 0 && hasValue) {
            repetitions = std::atoi(argv[++i]);
        } else {
            seconds = 0;
        }
    }
    if (seconds <= 0 || repetitions <= 0) {
        std::fprintf(stderr, "usage: tovanu_idle_bench [--seconds N] [--repetitions R]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path run =
        fs::temp_directory_path() / ("tovanu-idle-bench-" + std::to_string(::getpid()));
    fs::create_directories(run / "config");
    auto journal = ShipmentJournal::Open(run / "config" / "journal.db").journal;
    if (!journal) {
        std::fprintf(stderr, "the journal did not open\n");
        return 1;
    }
    int steps = 0;
    std::printf("the event loop waiting %d s; CPU in %% of one core\n", seconds);
    std::printf("%-4s %12s %12s\n", "run", "autopilot", "baseline");
    std::vector<double> product, baseline;
    for (int r = 1; r <= repetitions; ++r) {
        baseline.push_back(WaitPercent(seconds));
        {
            Autopilot autopilot(
                Autopilot::Parts{[] { return static_cast<std::int64_t>(std::time(nullptr)); },
                                 [&steps](const std::string&) {
                                     ++steps;
                                     return JsonDocument();
                                 },
                                 [&steps](const ConsignRequest&) {
                                     ++steps;
                                     return ConsignOutcome{};
                                 },
                                 journal.get(), run, &AutopilotTimer::ForegroundBusy, [] {}});
            autopilot.SetInterval(ConsignmentSchedule::kMaxInterval);
            autopilot.SetShippingOn(true);
            AutopilotTimer timer(autopilot);
            product.push_back(WaitPercent(seconds));
            autopilot.SetShippingOn(false);
        }
        std::printf("%-4d %12.4f %12.4f\n", r, product.back(), baseline.back());
        std::fflush(stdout);
    }
    std::printf("%-4s %12.4f %12.4f\n", "med", Median(product), Median(baseline));
    journal.reset();
    std::error_code error;
    fs::remove_all(run, error);
    if (steps > 0) {
        std::fprintf(stderr, "a round ran during the wait\n");
        return 1;
    }
    return 0;
}
