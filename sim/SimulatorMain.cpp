// tovanu_simulator: the member site and the marketplace on loopback for
// trying the client.
//   tovanu_simulator [--port N] [--tracking-delay SECONDS] [--market-port N]
//                    [--ca-file PATH] [--certificate PATH --key PATH]
//                    [--lapse-after-pages N] [--stuck-page N] [--slow-reply MS]
//                    [--drop-replies] [--hang-replies] [--request-deadline SECONDS]
//                    [--connections-per-peer N] [--workers N]
//                    [--orders N] [--balance YUAN] [--seller-cookie-file PATH]
//                    [--request-log PATH] [--hold-consign-reply N] [--hold-order-reply N]
//                    [--refuse-consignment ORDER] [--lapse-once-after-pages N]
//                    [--slow-consign-form N MS]
//                    [--announce-requests]
//                    [--latency MS]
//                    [--new-orders-every SECONDS --new-orders N]
//                    [--price-change-after SECONDS [--price-change-by YUAN | --price-change-to
//                    YUAN]]
//                    [--refuse-address TEXT]
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "sim/RequestLogFile.h"
#include "sim/Simulator.h"

namespace {

void Usage() {
    std::printf(
        "usage: tovanu_simulator [options]\n"
        "  --port N                 member-site port on 127.0.0.1 (default 8090; 0 = any free "
        "port)\n"
        "  --tracking-delay SECONDS seconds until a placed gift order gets its tracking number\n"
        "                           (default 30)\n"
        "  --market-port N          marketplace HTTPS port on 127.0.0.1 (default 8443; 0 = any "
        "free port)\n"
        "  --ca-file PATH           where to write the marketplace's CA certificate (default: a\n"
        "                           temporary file, removed at exit)\n"
        "  --certificate PATH --key PATH\n"
        "                           serve this certificate and key (PEM) instead of making one;\n"
        "                           --ca-file then names the CA certificate that signed it\n"
        "  --lapse-after-pages N    marketplace sessions lapse after N sold-order pages\n"
        "  --lapse-once-after-pages N\n"
        "                           the sessions lapse once, after N sold-order pages; a new\n"
        "                           login works on\n"
        "  --stuck-page N           the sold-order list never gets past page N\n"
        "  --slow-reply MS          every marketplace reply waits MS milliseconds\n"
        "  --latency MS             both sites lie MS milliseconds away (round trip, half each\n"
        "                           way): connecting, TLS handshakes, requests and replies pay\n"
        "                           it as over a real network (default 0)\n"
        "  --drop-replies           marketplace replies break off halfway\n"
        "  --hang-replies           the marketplace never answers (until the client gives up)\n"
        "  --request-deadline SECONDS\n"
        "                           a request (with the marketplace's TLS handshake) that has\n"
        "                           not arrived whole by then is cut off (default 10)\n"
        "  --connections-per-peer N connections one address may hold on each server; a\n"
        "                           newcomer beyond that displaces the one waiting longest for\n"
        "                           its request (default 32)\n"
        "  --workers N              threads per server, more than --connections-per-peer\n"
        "                           (default 96)\n"
        "  --orders N               the marketplace holds N numbered paid orders instead of\n"
        "                           the demo's\n"
        "  --balance YUAN           the demo member's balance (default 500)\n"
        "  --seller-cookie-file PATH\n"
        "                           log the demo seller in and write the session's cookie\n"
        "                           text there, for a client handed a shop login\n"
        "  --request-log PATH       write every request there as it arrives\n"
        "  --refuse-consignment ORDER\n"
        "                           the marketplace refuses the consignment of that order\n"
        "                           (may be given more than once)\n"
        "  --hold-consign-reply N   the marketplace ships the order of the Nth consignment post,\n"
        "                           then holds its reply until the client goes away\n"
        "  --slow-consign-form N MS the marketplace reads the Nth consignment form page at once\n"
        "                           and answers it MS milliseconds later\n"
        "  --hold-order-reply N     the member site places and charges the Nth\n"
        "                           /Api/immediately_order, then holds its reply until the\n"
        "                           client goes away\n"
        "  --new-orders-every SECONDS --new-orders N\n"
        "                           N new paid orders awaiting shipment arrive at the\n"
        "                           marketplace every SECONDS seconds, numbered on from the\n"
        "                           highest order number\n"
        "  --price-change-after SECONDS\n"
        "                           SECONDS after the start every gift type's price (both\n"
        "                           lists) changes once: up by --price-change-by YUAN (default\n"
        "                           1.00), or to --price-change-to YUAN when that is given\n"
        "  --price-change-by YUAN   see --price-change-after\n"
        "  --price-change-to YUAN   see --price-change-after\n"
        "  --refuse-address TEXT    the member site refuses a gift order whole, charging\n"
        "                           nothing, when a recipient's address contains TEXT (may be\n"
        "                           given more than once)\n"
        "  --announce-requests      print the line \"request SERVER METHOD TARGET\" for each\n"
        "                           request as it is handled\n"
        "A held reply is announced on standard output as the line\n"
        "  held SERVER METHOD PATH N\n");
}

// Writes the text as it is, with no line break added. A failed open, write or flush gives false,
// because the flush is part of the tested expression.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << text << std::flush);
}

// Accepts a whole decimal number from 0 to `maximum` and leaves `value` alone on failure. With
// "12x" strtol stops at the x, so *end is not the terminator; with "" it reads nothing and end ==
// text. A number too large for long comes back as LONG_MAX, which is above each limit used below
// and so is refused.
bool ParseNumber(const char* text, long maximum, long& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > maximum) return false;
    value = parsed;
    return true;
}

// "3", "3.5" or "3.50" yuan as fen.
bool ParseYuan(const char* text, tovanu::sim::Fen& fen) {
    long yuan = 0;
    const char* dot = std::strchr(text, '.');
    const std::string whole = dot ? std::string(text, dot) : std::string(text);
    if (!ParseNumber(whole.c_str(), 1000000, yuan)) return false;
    long cents = 0;
    if (dot) {
        const std::string fraction = dot + 1;
        if (fraction.empty() || fraction.size() > 2 || !ParseNumber(fraction.c_str(), 99, cents))
            return false;
        if (fraction.size() == 1) cents *= 10;
    }
    fen = yuan * 100 + cents;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 8090;
    long trackingDelay = 30;
    long marketPort = 8443;
    tovanu::sim::SimulatorOptions options;
    tovanu::sim::MarketFaults faults;
    std::string sellerCookieFile, requestLogFile;
    long holdOrderReply = 0;
    bool announceRequests = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        const auto number = [&](long maximum, long& value) {
            if (ParseNumber(argv[++i], maximum, value)) return true;
            std::fprintf(stderr, "tovanu_simulator: bad value %s for %s\n", argv[i], argv[i - 1]);
            return false;
        };
        const auto positive = [&](long maximum, long& value) {
            if (ParseNumber(argv[++i], maximum, value) && value > 0) return true;
            std::fprintf(stderr, "tovanu_simulator: bad value %s for %s\n", argv[i], argv[i - 1]);
            return false;
        };
        long value = 0;
        const auto yuan = [&](tovanu::sim::Fen& fen) {
            if (ParseYuan(argv[++i], fen)) return true;
            std::fprintf(stderr, "tovanu_simulator: bad value %s for %s\n", argv[i], argv[i - 1]);
            return false;
        };
        if (std::strcmp(argv[i], "--market-port") == 0 && hasValue) {
            if (!number(65535, marketPort)) return 2;
        } else if (std::strcmp(argv[i], "--ca-file") == 0 && hasValue) {
            options.caFile = argv[++i];
        } else if (std::strcmp(argv[i], "--certificate") == 0 && hasValue) {
            options.certificateFile = argv[++i];
        } else if (std::strcmp(argv[i], "--key") == 0 && hasValue) {
            options.keyFile = argv[++i];
        } else if (std::strcmp(argv[i], "--lapse-after-pages") == 0 && hasValue) {
            if (!number(1000000, value)) return 2;
            faults.lapseAfterSoldPages = static_cast<int>(value);
        } else if (std::strcmp(argv[i], "--lapse-once-after-pages") == 0 && hasValue) {
            if (!positive(1000000, value)) return 2;
            faults.lapseAfterSoldPages = static_cast<int>(value);
            faults.lapseOnce = true;
        } else if (std::strcmp(argv[i], "--refuse-consignment") == 0 && hasValue) {
            faults.refuseConsignmentOf.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--stuck-page") == 0 && hasValue) {
            if (!number(1000000, value)) return 2;
            faults.stuckPage = static_cast<int>(value);
        } else if (std::strcmp(argv[i], "--slow-reply") == 0 && hasValue) {
            if (!number(600000, value)) return 2;
            faults.slowReply = std::chrono::milliseconds(value);
        } else if (std::strcmp(argv[i], "--latency") == 0 && hasValue) {
            if (!number(60000, value)) return 2;
            options.latency = std::chrono::milliseconds(value);
        } else if (std::strcmp(argv[i], "--drop-replies") == 0) {
            faults.dropReplies = true;
        } else if (std::strcmp(argv[i], "--hang-replies") == 0) {
            faults.hangReplies = true;
        } else if (std::strcmp(argv[i], "--request-deadline") == 0 && hasValue) {
            if (!positive(3600, value)) return 2;
            options.connections.requestDeadline = std::chrono::seconds(value);
        } else if (std::strcmp(argv[i], "--connections-per-peer") == 0 && hasValue) {
            if (!positive(10000, value)) return 2;
            options.connections.connectionsPerPeer = static_cast<std::size_t>(value);
        } else if (std::strcmp(argv[i], "--workers") == 0 && hasValue) {
            if (!positive(10000, value)) return 2;
            options.connections.workers = static_cast<std::size_t>(value);
        } else if (std::strcmp(argv[i], "--orders") == 0 && hasValue) {
            if (!number(1000000, value)) return 2;
            options.seed.marketOrders = tovanu::sim::NumberedMarketOrders(static_cast<int>(value));
        } else if (std::strcmp(argv[i], "--balance") == 0 && hasValue) {
            if (!number(100000000, value)) return 2;
            for (auto& member : options.seed.members) {
                if (member.userName == tovanu::sim::kDemoUserName) member.balance = value * 100;
            }
        } else if (std::strcmp(argv[i], "--seller-cookie-file") == 0 && hasValue) {
            sellerCookieFile = argv[++i];
        } else if (std::strcmp(argv[i], "--hold-consign-reply") == 0 && hasValue) {
            if (!positive(1000000, value)) return 2;
            faults.holdReply = {"POST", "/user/consign.htm", static_cast<int>(value)};
        } else if (std::strcmp(argv[i], "--slow-consign-form") == 0 && i + 2 < argc) {
            if (!positive(1000000, value)) return 2;
            long delay = 0;
            if (!positive(600000, delay)) return 2;
            faults.slowRequest = {"GET", "/user/consign.htm", static_cast<int>(value),
                                  std::chrono::milliseconds(delay)};
        } else if (std::strcmp(argv[i], "--hold-order-reply") == 0 && hasValue) {
            if (!positive(1000000, holdOrderReply)) return 2;
        } else if (std::strcmp(argv[i], "--new-orders-every") == 0 && hasValue) {
            if (!positive(86400, value)) return 2;
            options.newOrders.every = std::chrono::seconds(value);
        } else if (std::strcmp(argv[i], "--new-orders") == 0 && hasValue) {
            if (!positive(100000, value)) return 2;
            options.newOrders.count = static_cast<int>(value);
        } else if (std::strcmp(argv[i], "--price-change-after") == 0 && hasValue) {
            if (!number(86400 * 30, value)) return 2;
            options.priceChange.after = std::chrono::seconds(value);
        } else if (std::strcmp(argv[i], "--price-change-by") == 0 && hasValue) {
            if (!yuan(options.priceChange.change.by)) return 2;
        } else if (std::strcmp(argv[i], "--price-change-to") == 0 && hasValue) {
            tovanu::sim::Fen to = 0;
            if (!yuan(to)) return 2;
            options.priceChange.change.to = to;
        } else if (std::strcmp(argv[i], "--refuse-address") == 0 && hasValue) {
            options.member.refusedAddresses.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--announce-requests") == 0) {
            announceRequests = true;
        } else if (std::strcmp(argv[i], "--request-log") == 0 && hasValue) {
            requestLogFile = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], 65535, port)) {
                std::fprintf(stderr, "tovanu_simulator: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--tracking-delay") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], 86400, trackingDelay)) {
                std::fprintf(stderr, "tovanu_simulator: bad delay %s\n", argv[i]);
                return 2;
            }
        } else {
            Usage();
            return std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ? 0 : 2;
        }
    }

    // Block the stop signals before the server threads start, so that only
    // sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (options.certificateFile.empty() != options.keyFile.empty() ||
        (!options.certificateFile.empty() && options.caFile.empty())) {
        std::fprintf(stderr, "tovanu_simulator: --certificate, --key and --ca-file go together\n");
        return 2;
    }
    if ((options.newOrders.every.count() > 0) != (options.newOrders.count > 0)) {
        std::fprintf(stderr, "tovanu_simulator: --new-orders-every and --new-orders go together\n");
        return 2;
    }
    if (options.connections.workers <= options.connections.connectionsPerPeer) {
        std::fprintf(stderr,
                     "tovanu_simulator: --workers must be more than --connections-per-peer\n");
        return 2;
    }
    options.memberPort = static_cast<int>(port);
    options.marketPort = static_cast<int>(marketPort);
    options.member.trackingDelay = std::chrono::seconds(trackingDelay);
    // The log on disk keeps every request; the one in memory only the newest.
    options.requestLogCapacity = 200;
    std::unique_ptr<tovanu::sim::RequestLogFile> requestLog;
    if (!requestLogFile.empty()) {
        requestLog = std::make_unique<tovanu::sim::RequestLogFile>(requestLogFile);
        if (!requestLog->Open()) {
            std::fprintf(stderr, "tovanu_simulator: cannot write %s\n", requestLogFile.c_str());
            return 1;
        }
    }
    // One line per held reply, whole, as soon as it is held: an outside test
    // waits for it.
    static std::mutex outputMutex;
    options.replyHeld = [](const tovanu::sim::HeldReply& held) {
        std::lock_guard lock(outputMutex);
        std::printf("held %s %s %s %d\n", held.server.c_str(), held.method.c_str(),
                    held.path.c_str(), held.nth);
        std::fflush(stdout);
    };
    if (requestLog || announceRequests) {
        options.requestRecorded = [log = requestLog.get(),
                                   announceRequests](const tovanu::sim::RecordedRequest& r) {
            if (log && !log->Append(r))
                std::fprintf(stderr, "tovanu_simulator: request log not written\n");
            if (announceRequests) {
                std::lock_guard lock(outputMutex);
                std::printf("request %s %s %s\n", r.server.c_str(), r.method.c_str(),
                            r.target.c_str());
                std::fflush(stdout);
            }
        };
    }
    tovanu::sim::Simulator simulator(options);
    if (!simulator.Start()) {
        std::fprintf(stderr,
                     "tovanu_simulator: cannot listen on 127.0.0.1:%ld and :%ld (in use?), or "
                     "the marketplace certificate could not be made or loaded\n",
                     port, marketPort);
        return 1;
    }
    simulator.Market().SetFaults(faults);
    if (holdOrderReply > 0) {
        simulator.Member().HoldReplyAfterHandling("/Api/immediately_order",
                                                  static_cast<int>(holdOrderReply));
    }
    if (!sellerCookieFile.empty() &&
        !WriteFile(sellerCookieFile, simulator.Market().LogIn(tovanu::sim::kDemoSellerName,
                                                              tovanu::sim::kDemoSellerPassword))) {
        std::fprintf(stderr, "tovanu_simulator: cannot write %s\n", sellerCookieFile.c_str());
        return 1;
    }

    const std::string domain = simulator.MemberDomain();
    std::size_t awaiting = 0;
    simulator.MarketOrders().AwaitingShipment(0, 0, &awaiting);
    std::string arrivalsLine;
    if (options.newOrders.count > 0) {
        arrivalsLine = "  new orders:     " + std::to_string(options.newOrders.count) + " every " +
                       std::to_string(options.newOrders.every.count() / 1000) + " s\n";
    }
    std::printf(
        "Tovanu member-site simulator\n"
        "  member site:    http://%s/\n"
        "  domain to bind: %s\n"
        "  demo login:     %s / %s\n"
        "  gift orders get a tracking number %ld s after they are placed\n"
        "Tovanu marketplace simulator\n"
        "  hosts:          https://%s and https://%s, served on 127.0.0.1:%d\n"
        "  CA certificate: %s\n"
        "  seller login:   %s / %s\n"
        "  orders awaiting shipment: %zu\n"
        "%s"
        "Press Ctrl+C to stop.\n",
        domain.c_str(), domain.c_str(), tovanu::sim::kDemoUserName, tovanu::sim::kDemoPassword,
        trackingDelay, simulator.Market().TradeHost().c_str(),
        simulator.Market().LogisticsHost().c_str(), simulator.MarketPort(),
        simulator.CaFile().c_str(), tovanu::sim::kDemoSellerName, tovanu::sim::kDemoSellerPassword,
        awaiting, arrivalsLine.c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.Stop();
    std::printf("stopped\n");
    return 0;
}
