// The autopilot for a compressed day against both simulators: the
// program's background work as the program wires it (Autopilot with 全自动
// on, stepped by AutopilotTimer on the event loop), a minute of its
// intervals lasting one second (the program's --schedule-minute), so that
// 全自动's rounds come every 5 s and 自动发货's every 2 s while placements
// and their lookups keep the system clock the member site stamps its
// orders by. New paid orders arrive every 2 s; faults come at random from a
// fixed seed:
//   - a gift order's reply held after the member site placed and charged it,
//   - a consignment post's reply held after the marketplace shipped it,
//     (both until the client gives up on it by its transports' limits, as
//     nothing in the program ends a step whose reply never comes; the member
//     site's limits are shortened for the compressed day),
//   - a busy page instead of a consignment form, post or order detail page,
//   - every shop session lapsed, healed a few seconds later by a new shop
//     login whose cookie the client picks up (as after 登陆店铺),
//   - a member site that answers nothing for a while.
//
// The client runs in a child process (this program again, with --client), so
// that its resident memory and CPU are its own; the simulators and the
// faults stay in this process, which counts from the simulators' own records
// at the end: each marketplace order got one gift order (the member site's
// orders by the marketplace order number they carry) and one consignment
// post; the journal's day spend (ShipmentJournal::SpentSince) equals the
// member site's charges (its balance drop). The client's VmRSS is sampled
// each second; its growth is judged from the first hour (60 samples) after
// 全自动's first round ended to the day's last hour, and also printed from
// the first tenth of the samples to the last.
//
//   bench/autopilot/tovanu_soak_bench [--orders N] [--seed S] [--batch B]
//       [--every-ms MS] [--schedule-minute SECONDS] [--hold-at-most-ms MS]
//       [--fault-every-ms MS]
//
// Exits 0 when every order was paid once and posted once, the spend matches
// and the memory grew at most 5% (judged in runs with a whole first and last
// hour); 1 otherwise (with what was wrong).
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "app/AutopilotTimer.h"
#include "autopilot/Autopilot.h"
#include "autopilot/FullAutoSettings.h"
#include "autopilot/FullRound.h"
#include "data/AllocatorTuning.h"
#include "data/Charset.h"
#include "data/Events.h"
#include "data/JsonDocument.h"
#include "data/LocalTime.h"
#include "gui/GuiPumpHooks.h"
#include "http/TransportSettings.h"
#include "journal/ShipmentJournal.h"
#include "member/MemberApi.h"
#include "shop/MarketRouting.h"
#include "shop/ShopClient.h"
#include "sim/Simulator.h"

extern char** environ;

namespace {

using namespace tovanu;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The samples of the client's memory (one a second) in an hour of the
// compressed day (a minute a second); runs without a whole first and last
// hour after the first round are not judged by it.
constexpr std::size_t kHourSamples = 60;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Written whole under another name first, so a reader never sees half.
void WriteFileWhole(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(temporary, path);
}

// ---------------------------------------------------------------- client

// The main window's shop label and box, for the marketplace client.
class ShopLabel : public ShopView {
public:
    std::string RecipientText() const override { return {}; }
    void AppendRecipientText(std::string_view) override {}
    void SetFetchEnabled(bool) override {}
    std::string ShopName() const override { return sim::kDemoSellerName; }
    void SetShopName(std::string_view) override {}
    void ShowMessage(std::string_view) override {}
};

// The list item whose `key` is `id`, or the first, as the page keeps it.
std::string Item(const JsonDocument& reply, const std::string& key, const std::string& id) {
    const JsonDocument items = reply.GetObject("list");
    for (int i = 0; i < items.GetCount(""); ++i) {
        const JsonDocument item = items.GetArrayItem(i);
        if (item.GetText(key) == id) return item.ToJson();
    }
    return items.GetCount("") > 0 ? items.GetArrayItem(0).ToJson() : std::string();
}

struct ClientOptions {
    std::string memberDomain;
    int marketPort = 0;
    std::string caFile;
    fs::path cookieFile;
    fs::path runDirectory;
    int minuteSeconds = 1;  // the seconds of one of the intervals' minutes
};

// The marker the client leaves once 全自动's first round ended: the driver's
// first hour of memory starts there.
fs::path FirstRoundMark(const fs::path& runDirectory) {
    return runDirectory / "first-round-ended";
}

// The client: the program's background work as the program wires it, an
// Autopilot with 全自动 on, stepped by the program's AutopilotTimer on the
// event loop, until "end" (or the end of its input) arrives on standard
// input.
int RunClient(const ClientOptions& options, int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const GuiPumpHooks pumpHooks;
    // The member site's whole-call limits shortened as the day is: a reply
    // that never comes ends the step after 12 s without a byte (30 s in
    // all); the placement it left unknown lands or not within 90 s.
    TransportSettings::SetInetDefaults(
        {milliseconds(15000), std::chrono::seconds(12), std::chrono::seconds(30)});
    ShopCookie cookie;
    std::string cookieText = ReadFile(options.cookieFile);
    cookie.tradeCookie = cookieText;
    cookie.logisticsCookie = cookieText;
    MarketHosts hosts;
    if (!RouteMarketTo(hosts, "127.0.0.1", options.marketPort, options.caFile)) {
        std::fprintf(stderr, "client: the marketplace cannot be routed\n");
        return 1;
    }
    fs::create_directories(options.runDirectory / "config" / "tmp");
    auto journal = ShipmentJournal::Open(options.runDirectory / "config" / "journal.db").journal;
    if (!journal) {
        std::fprintf(stderr, "client: the journal did not open\n");
        return 1;
    }
    ShopLabel label;
    ShopClient shop(cookie, options.runDirectory, hosts, &label);
    shop.SetJournal(journal.get());
    MemberApi api;
    api.SetSiteDomain(options.memberDomain);
    if (api.Login(sim::kDemoUserName, sim::kDemoPassword).GetText("status") != "1") {
        std::fprintf(stderr, "client: the member login failed\n");
        return 1;
    }

    // Placements and their lookups on the system clock, which the member
    // site stamps its orders by; the intervals' minutes last
    // minuteSeconds (the program's --schedule-minute).
    int attention = 0;
    std::vector<int> shippingRows;  // the gift orders of each of 自动发货's lists
    Autopilot::Parts parts{
        [] { return static_cast<std::int64_t>(std::time(nullptr)); },
        [&api, &shippingRows](const std::string& query) {
            JsonDocument reply = api.QueryOrders(query);
            shippingRows.push_back(reply.GetCount("list"));
            return reply;
        },
        [&shop](const ConsignRequest& request) { return shop.ConsignOrder(request); },
        journal.get(),
        options.runDirectory,
        &AutopilotTimer::ForegroundBusy,
        [&attention] { ++attention; }};
    parts.full.memberApi = &api;
    parts.full.shop = &shop;
    parts.full.relogin = [&api] {
        return api.Login(sim::kDemoUserName, sim::kDemoPassword).GetText("status") == "1";
    };
    parts.full.post = [](std::function<void()> call) {
        QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
    };
    parts.minuteSeconds = options.minuteSeconds;
    Autopilot autopilot(std::move(parts));
    autopilot.SetInterval(ConsignmentSchedule::kMinInterval);
    autopilot.SetPauseMs(0);
    FullAutoSettings settings;
    settings.giftRecord = Item(api.GetGiftTypes(), "item_id", "11");
    settings.senderRecord = Item(api.GetSenderAddresses(), "address_id", "101");
    settings.priceCap = 200;
    settings.dailyBudget = 100000000;
    settings.intervalMinutes = FullAutoSettings::kMinInterval;
    settings.startMinute = 0;
    settings.endMinute = 24 * 60;
    if (const std::string refused = autopilot.Full().Apply(settings); !refused.empty()) {
        std::fprintf(stderr, "client: 全自动's settings refused: %s\n",
                     charset::GbkToUtf8(refused).c_str());
        return 1;
    }
    if (!autopilot.Full().SetOn(true)) {
        std::fprintf(stderr, "client: 全自动 did not turn on\n");
        return 1;
    }
    autopilot.SetShippingOn(true);
    const AutopilotTimer timer(autopilot);

    // Each round 全自动 ended, as it tells its watchers.
    struct Totals {
        int rounds = 0, newOrders = 0, ordered = 0, unknown = 0, held = 0;
        std::map<std::string, int> reasons;
    } totals;
    bool inRound = false;
    const int watch = autopilot.Full().Watch([&] {
        const FullAuto& full = autopilot.Full();
        if (full.RoundRunning()) {
            inRound = true;
            return;
        }
        if (!inRound || !full.LastRound()) return;
        inRound = false;
        const FullRound::Result& result = *full.LastRound();
        if (totals.rounds++ == 0) WriteFileWhole(FirstRoundMark(options.runDirectory), "1");
        totals.newOrders += result.newOrders;
        totals.ordered += result.ordered;
        totals.unknown += result.unknown;
        totals.held += static_cast<int>(result.held.size());
        for (const FullRound::HeldRow& row : result.held)
            ++totals.reasons[charset::GbkToUtf8(row.reason.substr(0, 60))];
    });

    // A new shop login: its cookie, and the background work goes on. Not
    // inside a request's wait (a step runs).
    auto cookieChanged = fs::last_write_time(options.cookieFile);
    int logins = 0;
    QTimer cookieLook;
    QObject::connect(&cookieLook, &QTimer::timeout, [&] {
        if (InsidePump()) return;
        std::error_code error;
        const auto changed = fs::last_write_time(options.cookieFile, error);
        if (error || changed == cookieChanged) return;
        cookieChanged = changed;
        cookieText = ReadFile(options.cookieFile);
        cookie.tradeCookie = cookieText;
        cookie.logisticsCookie = cookieText;
        ++logins;
        autopilot.LoginRenewed();
    });
    cookieLook.start(200);

    // Once a second: the heap in use (allocated, not yet freed), the heap
    // the allocator holds (in use and free), and SQLite's share of the first.
    std::vector<double> heapKb, heldKb, sqliteKb;
    QTimer heapLook;
    QObject::connect(&heapLook, &QTimer::timeout, [&] {
        const struct mallinfo2 heap = mallinfo2();
        heapKb.push_back(static_cast<double>(heap.uordblks) / 1024);
        heldKb.push_back(static_cast<double>(heap.arena + heap.hblkhd) / 1024);
        sqliteKb.push_back(static_cast<double>(sqlite3_memory_used()) / 1024);
    });
    heapLook.start(1000);

    // "end" on standard input, or its end.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0 ||
            std::string(buffer, static_cast<std::size_t>(got)).find("end") != std::string::npos) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QApplication::exec();
    autopilot.Full().Unwatch(watch);

    std::printf(
        "client: %d 全自动 rounds, %d new rows, %d ordered, %d unknown, %d held; "
        "%d shop logins, %d calls for attention; last 自动发货 status: %s; last 全自动 "
        "status: %s\n",
        totals.rounds, totals.newOrders, totals.ordered, totals.unknown, totals.held, logins,
        attention, charset::GbkToUtf8(autopilot.StatusText()).c_str(),
        charset::GbkToUtf8(autopilot.Full().StatusText()).c_str());
    for (const auto& [reason, count] : totals.reasons)
        std::printf("client: held %d× %s\n", count, reason.c_str());
    const auto tenths = [](const std::vector<double>& values, const char* name) {
        const std::size_t tenth = std::max<std::size_t>(1, values.size() / 10);
        double first = 0, last = 0;
        for (std::size_t i = 0; i < tenth && i < values.size(); ++i) {
            first += values[i] / static_cast<double>(tenth);
            last += values[values.size() - 1 - i] / static_cast<double>(tenth);
        }
        std::printf("client: %s, first tenth %.0f kB, last tenth %.0f kB\n", name, first, last);
    };
    if (!shippingRows.empty()) {
        const std::size_t tenth = std::max<std::size_t>(1, shippingRows.size() / 10);
        double first = 0, last = 0;
        for (std::size_t i = 0; i < tenth; ++i) {
            first += shippingRows[i] / static_cast<double>(tenth);
            last += shippingRows[shippingRows.size() - 1 - i] / static_cast<double>(tenth);
        }
        std::printf(
            "client: 自动发货's lists, %zu: gift orders in each, first tenth %.0f, last tenth "
            "%.0f, "
            "most %d\n",
            shippingRows.size(), first, last,
            *std::max_element(shippingRows.begin(), shippingRows.end()));
    }
    tenths(heapKb, "heap in use");
    tenths(sqliteKb, "SQLite's part of it");
    tenths(heldKb, "heap the allocator holds");
    std::fflush(stdout);
    autopilot.Full().SetOn(false);
    autopilot.SetShippingOn(false);
    shop.SetJournal(nullptr);
    EndMarketRouting();
    return 0;
}

// ---------------------------------------------------------------- driver

struct DriverOptions {
    int orders = 2000;
    unsigned seed = 34;
    int batch = 20;
    int everyMs = 2000;
    int minuteSeconds = 1;
    int faultEveryMs = 7000;
    // A held reply is let go (late) after this long from its hold when the
    // client has not given up on it by then; the client's
    // transports give up sooner (after 12 s and 30 s without a byte).
    int holdAtMostMs = 90000;
    int drainSeconds = 240;
};

// The child process running the client; its standard input is ours to
// write "end" to.
class ClientProcess {
public:
    ~ClientProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Start(const std::vector<std::string>& arguments) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[0]);
        input_ = pipeEnds[1];
        if (spawned != 0) pid_ = -1;
        return spawned == 0;
    }
    pid_t Pid() const { return pid_; }
    // Writes "end", waits; the child's exit status and CPU seconds.
    bool End(double& cpuSeconds) {
        if (pid_ <= 0) return false;
        const char end[] = "end\n";
        [[maybe_unused]] const ssize_t written = ::write(input_, end, sizeof end - 1);
        ::close(input_);
        int status = 0;
        rusage usage{};
        const pid_t ended = ::wait4(pid_, &status, 0, &usage);
        pid_ = -1;
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

// VmRSS of a process in kB, and its parts: anonymous, file-backed, shared
// memory (the journal's WAL index); 0 when it cannot be read.
struct Resident {
    long total = 0, anon = 0, file = 0, shmem = 0;
};
Resident ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    Resident kb;
    const auto value = [&line](const char* label, long& into) {
        if (line.rfind(label, 0) == 0) into = std::atol(line.c_str() + std::strlen(label));
    };
    while (std::getline(in, line)) {
        value("VmRSS:", kb.total);
        value("RssAnon:", kb.anon);
        value("RssFile:", kb.file);
        value("RssShmem:", kb.shmem);
    }
    return kb;
}

double Mean(const std::vector<long>& values, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(values[i]);
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

// A local time zone in which the run starts about 07:00, so that the day's
// spend and 自动发货's clock, which runs ahead, stay within one local day.
void MorningTimeZone() {
    const std::time_t time = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&time, &utc);
    const int offset = ((7 - utc.tm_hour) % 24 + 24) % 24;  // local = UTC + offset
    const std::string zone =
        offset <= 12 ? "SOAK-" + std::to_string(offset) : "SOAK+" + std::to_string(24 - offset);
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

enum Fault { kPlacementHeld, kPostHeld, kBusyPage, kShopLapse, kMemberSilent, kFaultKinds };
constexpr const char* kFaultNames[kFaultKinds] = {"gift order reply held", "post reply held",
                                                  "busy page", "shop login lapsed",
                                                  "member site silent"};

int RunDriver(const DriverOptions& options, const char* self) {
    MorningTimeZone();
    const fs::path root =
        fs::temp_directory_path() / ("tovanu-soak-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::atomic<int> heldReplies{0};
    sim::SimulatorOptions simOptions;
    simOptions.seed.marketOrders.clear();
    simOptions.member.trackingDelay = milliseconds(1000);
    simOptions.requestLogCapacity = 200;
    // The requests both sites recorded, and how many when the last hold
    // came (a held placement is recorded once its hold ends, a held post
    // before it). The client's rounds make one request at a time, so a
    // request recorded after the hold came says the client gave up on it.
    std::atomic<int> recorded{0}, recordedAtHold{0};
    // When the last hold came, in ms of the steady clock.
    std::atomic<long long> heldAtTick{0};
    simOptions.replyHeld = [&](const sim::HeldReply&) {
        recordedAtHold = recorded.load();
        heldAtTick =
            std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
        ++heldReplies;
    };
    simOptions.requestRecorded = [&recorded](const sim::RecordedRequest&) { ++recorded; };
    sim::Simulator sim(simOptions);
    if (!sim.Start()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    const sim::Fen balance = 100000000;
    sim.Member().SetBalance(sim::kDemoUserName, balance);
    const fs::path cookieFile = root / "shop-cookie";
    WriteFileWhole(cookieFile, sim.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword));
    const fs::path run = root / "run";
    const std::int64_t dayStart = LocalDayStart(static_cast<std::int64_t>(std::time(nullptr)));

    ClientProcess client;
    if (!client.Start({self, "--client", sim.MemberDomain(), std::to_string(sim.MarketPort()),
                       sim.CaFile(), cookieFile.string(), run.string(),
                       std::to_string(options.minuteSeconds)})) {
        std::fprintf(stderr, "the client did not start\n");
        return 1;
    }

    std::mt19937 random(options.seed);
    std::array<int, kFaultKinds> injected{};
    const Clock::time_point started = Clock::now();
    const auto since = [&] {
        return std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
    };
    long long nextArrival = 0, nextFault = options.faultEveryMs, nextSample = 0, nextCheck = 0;
    // The heal of the fault in force, when it is due.
    long long healAt = -1;  // none
    Fault active = kFaultKinds;
    int heldBefore = 0;          // replies held before the fault in force began
    long long faultAt = 0;       // when the fault in force began
    int givenUp = 0, letGo = 0;  // held replies: given up by the client, let go late
    std::optional<std::size_t> firstRoundSample;  // the first after 全自动's first round
    std::vector<long> samples, anonSamples, fileSamples, shmemSamples;
    std::size_t arrived = 0;
    std::vector<std::string> numbers;
    long long arrivalsEnded = -1;
    bool complete = false;
    const auto setMarket = [&sim](const auto& change) {
        sim::MarketFaults faults = sim.Market().Faults();
        change(faults);
        sim.Market().SetFaults(faults);
    };
    // Every arrived order has a gift order and is shipped.
    const auto allDone = [&] {
        std::map<std::string, int> paid;
        for (const sim::GiftOrder& order : sim.Member().Orders())
            ++paid[order.recZipcode];
        for (const std::string& number : numbers) {
            const auto order = sim.MarketOrders().Find(number);
            if (paid[number] == 0 || !order || order->state != sim::MarketOrderState::kShipped)
                return false;
        }
        return true;
    };
    const auto clientWentOn = [&] { return recorded != recordedAtHold; };
    while (!complete) {
        std::this_thread::sleep_for(milliseconds(50));
        const long long t = since();
        if (t >= nextSample) {
            nextSample += 1000;
            if (!firstRoundSample && fs::exists(FirstRoundMark(run)))
                firstRoundSample = samples.size();
            const Resident kb = ResidentKb(client.Pid());
            samples.push_back(kb.total);
            anonSamples.push_back(kb.anon);
            fileSamples.push_back(kb.file);
            shmemSamples.push_back(kb.shmem);
        }
        if (arrived < static_cast<std::size_t>(options.orders) && t >= nextArrival) {
            nextArrival += options.everyMs;
            const int count =
                std::min<int>(options.batch, options.orders - static_cast<int>(arrived));
            for (const sim::MarketOrder& order : sim.ArriveNewOrders(count))
                numbers.push_back(order.orderNumber);
            arrived = numbers.size();
            if (arrived >= static_cast<std::size_t>(options.orders)) arrivalsEnded = t;
        }
        if (healAt >= 0 && t >= healAt) {
            healAt = -1;
            // A hold that came stays until the client gave up on the reply
            // by its own limits (nothing else ends a step whose reply never
            // comes), at most holdAtMostMs; then the hold is taken back too.
            const bool holdCame = heldReplies != heldBefore;
            const long long heldAt =
                heldAtTick -
                std::chrono::duration_cast<milliseconds>(started.time_since_epoch()).count();
            if ((active == kPlacementHeld || active == kPostHeld) && holdCame) {
                if (!clientWentOn() && t - heldAt < options.holdAtMostMs) {
                    healAt = t + 500;
                    continue;
                }
                const bool late = !clientWentOn();
                ++(late ? letGo : givenUp);
                std::printf("fault at %.1f s, %s (held at %.1f s): %s %.1f s after it came\n",
                            faultAt / 1000.0, kFaultNames[active], heldAt / 1000.0,
                            late ? "let go" : "the client gave up by",
                            static_cast<double>(t - heldAt) / 1000.0);
            }
            switch (active) {
                case kPlacementHeld:
                    sim.Member().HoldReplyAfterHandling("/Api/immediately_order", 0);
                    break;
                case kPostHeld:
                    setMarket([](sim::MarketFaults& f) { f.holdReply = {}; });
                    break;
                case kBusyPage:
                    setMarket([](sim::MarketFaults& f) { f.replacedReplies.clear(); });
                    break;
                case kShopLapse:
                    // The seller logs in to the shop again.
                    WriteFileWhole(cookieFile, sim.Market().LogIn(sim::kDemoSellerName,
                                                                  sim::kDemoSellerPassword));
                    break;
                case kMemberSilent:
                    sim.Member().SetApiDelay(milliseconds(0));
                    break;
                case kFaultKinds:
                    break;
            }
            active = kFaultKinds;
        }
        if (healAt < 0 && arrivalsEnded < 0 && t >= nextFault) {
            nextFault = t + options.faultEveryMs +
                        std::uniform_int_distribution<int>(0, options.faultEveryMs / 2)(random);
            active =
                static_cast<Fault>(std::uniform_int_distribution<int>(0, kFaultKinds - 1)(random));
            ++injected[active];
            heldBefore = heldReplies;
            faultAt = t;
            long long lasts = 6000;
            switch (active) {
                case kPlacementHeld:
                    sim.Member().HoldReplyAfterHandling("/Api/immediately_order", 1);
                    break;
                case kPostHeld:
                    setMarket([](sim::MarketFaults& f) {
                        f.holdReply = {"POST", "/user/consign.htm", 1};
                    });
                    break;
                case kBusyPage: {
                    static const std::array<std::pair<const char*, const char*>, 3> kPages{{
                        {"GET", "/user/consign.htm"},
                        {"POST", "/user/consign.htm"},
                        {"GET", "/trade/detail/trade_order_detail.htm"},
                    }};
                    const auto& page = kPages[std::uniform_int_distribution<std::size_t>(
                        0, kPages.size() - 1)(random)];
                    setMarket([&page](sim::MarketFaults& f) {
                        f.replacedReplies = {{page.first, page.second, 1, ""}};
                    });
                    break;
                }
                case kShopLapse:
                    sim.Market().LapseSessions();
                    lasts = 3000;
                    break;
                case kMemberSilent:
                    sim.Member().SetApiDelay(milliseconds(600000));
                    lasts = 10000;
                    break;
                case kFaultKinds:
                    break;
            }
            healAt = t + lasts;
        }
        if (arrivalsEnded >= 0 && healAt < 0 && t >= nextCheck) {
            nextCheck = t + 1000;
            complete = allDone();
        }
        if (arrivalsEnded >= 0 && t - arrivalsEnded > options.drainSeconds * 1000LL) break;
    }
    const double wallSeconds = static_cast<double>(since()) / 1000.0;
    double clientCpu = 0;
    const bool clientEnded = client.End(clientCpu);

    // The simulators' own records.
    std::map<std::string, int> paid, posted;
    for (const sim::GiftOrder& order : sim.Member().Orders())
        ++paid[order.recZipcode];
    for (const sim::Consignment& consignment : sim.Market().Consignments())
        ++posted[consignment.tradeId];
    int unpaid = 0, paidTwice = 0, unposted = 0, postedTwice = 0, strangers = 0;
    for (const std::string& number : numbers) {
        const int p = paid[number];
        const int c = posted[number];
        unpaid += p == 0;
        paidTwice += p > 1;
        unposted += c == 0;
        postedTwice += c > 1;
    }
    for (const auto& [number, count] : paid)
        strangers +=
            count > 0 && std::find(numbers.begin(), numbers.end(), number) == numbers.end();
    const sim::Fen charged = balance - sim.Member().FindMember(sim::kDemoUserName)->balance;
    std::optional<std::int64_t> spent;
    if (auto journal = ShipmentJournal::Open(run / "config" / "journal.db").journal)
        spent = journal->SpentSince(dayStart);

    std::printf(
        "soak: %zu orders arrived in %.0f s (%d every %d ms), seed %u; a minute of the "
        "intervals %d s (全自动 every %d, 自动发货 every %d), a fault every %d ms or more\n",
        numbers.size(), wallSeconds, options.batch, options.everyMs, options.seed,
        options.minuteSeconds, FullAutoSettings::kMinInterval * options.minuteSeconds,
        ConsignmentSchedule::kMinInterval * options.minuteSeconds, options.faultEveryMs);
    std::printf("faults:");
    for (int kind = 0; kind < kFaultKinds; ++kind)
        std::printf(" %s %d;", kFaultNames[kind], injected[kind]);
    std::printf(" replies held by the simulators %d: the client gave up on %d, %d let go late\n",
                heldReplies.load(), givenUp, letGo);
    std::printf(
        "records: unpaid %d, paid twice %d, unposted %d, posted twice %d, gift orders for "
        "no arrived order %d\n",
        unpaid, paidTwice, unposted, postedTwice, strangers);
    std::printf("money: member site charged %lld fen, journal's day spend %s fen\n",
                static_cast<long long>(charged),
                spent ? std::to_string(*spent).c_str() : "(unreadable)");
    std::printf("client: %.2f s CPU in all, %.3f ms per order\n", clientCpu,
                numbers.empty() ? 0.0 : clientCpu * 1e3 / static_cast<double>(numbers.size()));
    const std::size_t tenth = std::max<std::size_t>(1, samples.size() / 10);
    const auto print = [tenth](const char* name, const std::vector<long>& values) {
        std::printf("%s kB, one a second:", name);
        for (const long kb : values)
            std::printf(" %ld", kb);
        const double first = Mean(values, 0, tenth);
        const double last = Mean(values, values.size() - tenth, values.size());
        const double growth = first > 0 ? (last - first) / first * 100 : 0;
        std::printf("\n%s: first tenth %.0f kB, last tenth %.0f kB, growth %.2f%%\n", name, first,
                    last, growth);
        return growth;
    };
    print("VmRSS", samples);
    print("RssAnon", anonSamples);
    print("RssFile", fileSamples);
    print("RssShmem", shmemSamples);
    // The day's growth: from the first hour after 全自动's first round ended
    // (before it the heap holds none of a round's work, and a comparison
    // would measure the start's warming up) to the day's last hour.
    std::optional<double> growth;
    if (firstRoundSample && samples.size() >= *firstRoundSample + 2 * kHourSamples) {
        const double first = Mean(samples, *firstRoundSample, *firstRoundSample + kHourSamples);
        const double last = Mean(samples, samples.size() - kHourSamples, samples.size());
        growth = (last - first) / first * 100;
        std::printf(
            "VmRSS: first hour after the first round (samples %zu to %zu) %.0f kB, last hour "
            "%.0f kB, growth %.2f%%\n",
            *firstRoundSample + 1, *firstRoundSample + kHourSamples, first, last, *growth);
    }
    std::fflush(stdout);
    sim.Stop();
    std::error_code error;
    fs::remove_all(root, error);

    bool ok = true;
    const auto fail = [&ok](const char* what) {
        std::printf("FAILED: %s\n", what);
        ok = false;
    };
    if (!clientEnded) fail("the client did not end well");
    if (numbers.size() != static_cast<std::size_t>(options.orders)) fail("not every order arrived");
    if (paidTwice > 0 || strangers > 0) fail("an order was paid twice");
    if (postedTwice > 0) fail("an order was posted twice");
    if (unpaid > 0 || unposted > 0) fail("an order was not paid or not posted");
    if (!spent || *spent != charged) fail("the journal's spend is not the member site's charges");
    if (!growth) {
        std::printf("rss: %zu samples, too few for a first and a last hour after the first round\n",
                    samples.size());
    } else if (*growth > 5.0) {
        fail("resident memory grew more than 5% from the first hour to the last");
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    tovanu::TuneAllocator();
    if (argc == 8 && std::strcmp(argv[1], "--client") == 0) {
        ClientOptions options;
        options.memberDomain = argv[2];
        options.marketPort = std::atoi(argv[3]);
        options.caFile = argv[4];
        options.cookieFile = argv[5];
        options.runDirectory = argv[6];
        options.minuteSeconds = std::clamp(std::atoi(argv[7]), 1, 60);
        // Qt sees the program's name only.
        int qtArgc = 1;
        return RunClient(options, qtArgc, argv);
    }
    DriverOptions options;
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        const auto value = [&] { return std::atoi(argv[++i]); };
        if (std::strcmp(argv[i], "--orders") == 0 && hasValue) {
            options.orders = value();
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
            options.seed = static_cast<unsigned>(value());
        } else if (std::strcmp(argv[i], "--batch") == 0 && hasValue) {
            options.batch = value();
        } else if (std::strcmp(argv[i], "--every-ms") == 0 && hasValue) {
            options.everyMs = value();
        } else if (std::strcmp(argv[i], "--hold-at-most-ms") == 0 && hasValue) {
            options.holdAtMostMs = value();
        } else if (std::strcmp(argv[i], "--schedule-minute") == 0 && hasValue) {
            options.minuteSeconds = value();
        } else if (std::strcmp(argv[i], "--fault-every-ms") == 0 && hasValue) {
            options.faultEveryMs = value();
        } else {
            usable = false;
        }
    }
    if (!usable || options.orders <= 0 || options.batch <= 0 || options.everyMs <= 0 ||
        options.minuteSeconds < 1 || options.minuteSeconds > 60 || options.faultEveryMs <= 0 ||
        options.holdAtMostMs <= 0) {
        std::fprintf(stderr,
                     "usage: tovanu_soak_bench [--orders N] [--seed S] [--batch B] "
                     "[--every-ms MS] [--schedule-minute SECONDS] [--hold-at-most-ms MS] "
                     "[--fault-every-ms MS]\n");
        return 2;
    }
    return RunDriver(options, argv[0]);
}
