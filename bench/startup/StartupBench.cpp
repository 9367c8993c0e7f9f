// Start-up benchmark: time from process start to the main window shown, for
// the program (a later start with node.dll in place, and a first start that
// restores it) next to a bare Qt WebEngine window program, in the same run.
// Needs an X display (run it under xvfb-run when there is none).
//   tovanu_startup_bench [ROUNDS]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

#include "WindowWatch.h"

namespace {

using tovanu::bench::StartAndWatch;
using tovanu::bench::WatchOptions;

// A run directory holding a copy of the program and a bound domain (GBK
// [配置] 域名) that refuses connections at once.
bool PrepareRunDirectory(const QString& directory, const QString& program) {
    QDir().mkpath(directory);
    QFile::remove(directory + "/tovanu");
    if (!QFile::copy(program, directory + "/tovanu")) return false;
    QFile config(directory + "/Config.ini");
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write("[\xC5\xE4\xD6\xC3]\r\n\xD3\xF2\xC3\xFB=127.0.0.1:9\r\n");
    return true;
}

double Median(std::vector<qint64> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

qint64 Measure(const QString& program, const QStringList& arguments, const QString& title) {
    WatchOptions options;
    options.program = program;
    options.arguments = arguments;
    options.workingDirectory = QFileInfo(program).absolutePath();
    options.titlePrefix = title;
    options.closeWindow = true;
    const auto result = StartAndWatch(options);
    if (!result.shown) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(result.error));
        return -1;
    }
    return result.shownMs;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    QTemporaryDir work;
    const QString later = work.path() + "/later";
    if (!PrepareRunDirectory(later, TOVANU_APP_FILE)) return 1;
    // The first start of `later` restores node.dll; it is not counted.
    Measure(later + "/tovanu", {}, "Tovanu--");
    Measure(TOVANU_BARE_FILE, {"http://127.0.0.1:9"}, "Bare WebEngine window");

    std::vector<qint64> bare, laterStart, firstStart;
    for (int round = 0; round < rounds; ++round) {
        const QString first = work.path() + "/first" + QString::number(round);
        if (!PrepareRunDirectory(first, TOVANU_APP_FILE)) return 1;
        for (auto [times, program, arguments, title] :
             {std::tuple{&bare, QString(TOVANU_BARE_FILE), QStringList{"http://127.0.0.1:9"},
                         QString("Bare WebEngine window")},
              std::tuple{&laterStart, later + "/tovanu", QStringList{}, QString("Tovanu--")},
              std::tuple{&firstStart, first + "/tovanu", QStringList{}, QString("Tovanu--")}}) {
            const qint64 ms = Measure(program, arguments, title);
            if (ms < 0) return 1;
            times->push_back(ms);
        }
        std::fprintf(stderr, "round %d: bare %lld ms, tovanu %lld ms, first start %lld ms\n",
                     round + 1, static_cast<long long>(bare.back()),
                     static_cast<long long>(laterStart.back()),
                     static_cast<long long>(firstStart.back()));
    }
    const double bareMs = Median(bare), laterMs = Median(laterStart), firstMs = Median(firstStart);
    std::printf("process start to window shown, median of %d rounds:\n", rounds);
    std::printf("  bare Qt WebEngine window   %8.1f ms\n", bareMs);
    std::printf("  tovanu MainWindow          %8.1f ms  (%.2fx)\n", laterMs, laterMs / bareMs);
    std::printf("  tovanu first start         %8.1f ms  (%.2fx, restores node.dll)\n", firstMs,
                firstMs / bareMs);
    return 0;
}
