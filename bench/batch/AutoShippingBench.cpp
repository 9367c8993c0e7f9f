// 自动发货's costs, in one process with a member site and a marketplace that
// answer at once (the transport's cost is the road benchmark's):
//
//   wait SECONDS [off]  the program's 自动发货 (its timer on the event loop),
//                       the batch window open, for SECONDS with it on
//                       (every 10 minutes; "off": the same window, 自动发货
//                       off, the baseline); prints the CPU the waiting took.
//   orders N            N orders consigned in 10 rounds of N/10 new orders
//                       each, and the same N in one manual run; five times
//                       each, prints the client CPU per order (medians).
//
// Both use a real shipment journal; the consign function records each post
// in it as ShopClient does, so the rounds see what was shipped.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "GiftOrderReply.h"
#include "app/AutopilotTimer.h"
#include "autopilot/Autopilot.h"
#include "data/AllocatorTuning.h"
#include "journal/ShipmentJournal.h"
#include "member/MemberApi.h"
#include "shipping/ui/BatchOrderModel.h"
#include "shipping/ui/BatchShippingWindow.h"

namespace {

using namespace tovanu;
namespace fs = std::filesystem;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Shop {
    explicit Shop(const fs::path& directory)
        : journal(ShipmentJournal::Open(directory / "journal.db").journal),
          api("bench.test", [this](const std::string& url, const std::string&) {
              if (url.ends_with("/Api/userinfo")) {
                  return std::string(
                      R"({"status":1,"info":{"username":"demo","balance":"1","level":"1"}})");
              }
              return reply;
          }) {
        api.Login("demo", "demo123");
    }

    // Shipped at once, recorded as ShopClient records a post.
    BatchShippingWindow::ConsignFunction Consign() {
        return [this](const ConsignRequest& request) {
            const auto id = journal->BeginPost(request.tradeId, request.companyCode, request.mailNo,
                                               std::time(nullptr));
            if (id) journal->EndPost(*id, JournalOutcome::kShipped, "", std::time(nullptr));
            ++posts;
            return ConsignOutcome{ConsignState::kShipped, "ok"};
        };
    }

    // The program's 自动发货 over this shop, on `now`, in `directory`.
    std::unique_ptr<Autopilot> MakeAutopilot(const fs::path& directory,
                                             const std::int64_t* now = nullptr) {
        return std::make_unique<Autopilot>(Autopilot::Parts{
            [now] { return now ? *now : static_cast<std::int64_t>(std::time(nullptr)); },
            [this](const std::string& query) { return api.QueryOrders(query); },
            Consign(),
            journal.get(),
            directory,
            &AutopilotTimer::ForegroundBusy,
            {}});
    }

    std::unique_ptr<ShipmentJournal> journal;
    std::string reply = bench::GiftOrderReply(0);
    MemberApi api;
    int posts = 0;
};

int Wait(int seconds, bool on) {
    const fs::path directory =
        fs::temp_directory_path() / ("tovanu-wait-" + std::to_string(getpid()));
    fs::create_directories(directory);
    {
        Shop shop(directory);
        const auto autopilot = shop.MakeAutopilot(directory);
        AutopilotTimer timer(*autopilot);
        BatchShippingWindow window(shop.api, shop.Consign(), nullptr, shop.journal.get());
        window.AttachAutoShipping(autopilot.get());
        window.SetRunDirectory(directory);
        window.show();
        QApplication::processEvents();
        if (on) window.SetAutoShipping(true);
        const double before = CpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double used = CpuSeconds() - before;
        std::printf("wait %s %ds: cpu %.4f s = %.4f%% of one core; rounds %s\n", on ? "on" : "off",
                    seconds, used, 100.0 * used / seconds,
                    window.Schedule().RoundRunning() ? "running" : "none ran");
    }
    fs::remove_all(directory);
    return 0;
}

struct PerOrder {
    double cpu = 0;   // seconds of the client's CPU per order
    double wall = 0;  // seconds per order
};

// Costs per order: `rounds` rounds, or one manual run when 0.
PerOrder Consign(int orders, int rounds) {
    const fs::path directory =
        fs::temp_directory_path() /
        ("tovanu-orders-" + std::to_string(getpid()) + "-" + std::to_string(rounds));
    fs::remove_all(directory);
    fs::create_directories(directory);
    PerOrder perOrder;
    {
        Shop shop(directory);
        std::int64_t now = std::time(nullptr);
        const auto autopilot = shop.MakeAutopilot(directory, &now);
        autopilot->SetPauseMs(0);
        BatchShippingWindow window(shop.api, shop.Consign(), nullptr, shop.journal.get());
        window.AttachAutoShipping(autopilot.get());
        window.SetPauseMs(0);
        window.SetClock([&] { return now; });
        window.show();
        QApplication::processEvents();
        const double before = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        if (rounds == 0) {
            shop.reply = bench::GiftOrderReply(orders);
            window.LoadLatestOrders();
            window.StartShipping();
        } else {
            window.SetAutoShipping(true);
            for (int round = 1; round <= rounds; ++round) {
                shop.reply = bench::GiftOrderReply(orders * round / rounds);
                now += 600;
                window.CheckSchedule();
            }
        }
        perOrder.cpu = (CpuSeconds() - before) / orders;
        perOrder.wall = static_cast<double>(wall.nsecsElapsed()) / 1e9 / orders;
        if (shop.posts != orders) {
            std::fprintf(stderr, "posted %d of %d orders\n", shop.posts, orders);
            std::exit(1);
        }
        window.SetAutoShipping(false);
    }
    fs::remove_all(directory);
    return perOrder;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    tovanu::TuneAllocator();  // as the program's own main does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const int number = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "wait" && number > 0) {
        return Wait(number, !(argc > 3 && std::string(argv[3]) == "off"));
    }
    if (mode == "orders" && number >= 10) {
        std::vector<double> roundsCpu, roundsWall, manualCpu, manualWall;
        for (int i = 0; i < 5; ++i) {
            const PerOrder rounds = Consign(number, 10);
            const PerOrder manual = Consign(number, 0);
            std::printf(
                "run %d: rounds cpu %.3f ms wall %.3f ms; manual cpu %.3f ms wall %.3f ms\n", i + 1,
                rounds.cpu * 1e3, rounds.wall * 1e3, manual.cpu * 1e3, manual.wall * 1e3);
            roundsCpu.push_back(rounds.cpu);
            roundsWall.push_back(rounds.wall);
            manualCpu.push_back(manual.cpu);
            manualWall.push_back(manual.wall);
        }
        std::printf(
            "%d orders, per order (median of 5): rounds cpu %.3f ms wall %.3f ms; manual cpu "
            "%.3f ms wall %.3f ms\n",
            number, Median(roundsCpu) * 1e3, Median(roundsWall) * 1e3, Median(manualCpu) * 1e3,
            Median(manualWall) * 1e3);
        return 0;
    }
    std::fprintf(stderr, "usage: %s wait SECONDS [off] | orders N\n", argv[0]);
    return 2;
}
