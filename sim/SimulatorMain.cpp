// tovanu_simulator: the member site and the marketplace on loopback for
// trying the client.
//   tovanu_simulator [--port N] [--tracking-delay SECONDS] [--market-port N]
//                    [--ca-file PATH] [--certificate PATH --key PATH]
//                    [--lapse-after-pages N] [--stuck-page N] [--slow-reply MS]
//                    [--drop-replies] [--hang-replies] [--request-deadline SECONDS]
//                    [--connections-per-peer N] [--workers N]
//                    [--orders N] [--balance YUAN] [--seller-cookie-file PATH]
//                    [--request-log PATH] [--hold-consign-reply N] [--hold-order-reply N]
//                    [--latency MS]
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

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
        "  --request-log PATH       keep every request and write them there when stopped\n"
        "  --hold-consign-reply N   the marketplace ships the order of the Nth consignment post,\n"
        "                           then holds its reply until the client goes away\n"
        "  --hold-order-reply N     the member site places and charges the Nth\n"
        "                           /Api/immediately_order, then holds its reply until the\n"
        "                           client goes away\n"
        "A held reply is announced on standard output as the line\n"
        "  held SERVER METHOD PATH N\n");
}

// Every request as received, one record each: a line "server method target",
// the header lines, an empty line, a line with the body's length, the body
// and a line break.
bool WriteRequestLog(const std::string& path, const tovanu::sim::RequestLog& log) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& request : log.All()) {
        out << request.server << ' ' << request.method << ' ' << request.target << '\n';
        for (const auto& [name, value] : request.headers)
            out << name << ": " << value << '\n';
        out << '\n' << request.body.size() << '\n' << request.body << '\n';
    }
    return static_cast<bool>(out.flush());
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << text << std::flush);
}

bool ParseNumber(const char* text, long maximum, long& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > maximum) return false;
    value = parsed;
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
        } else if (std::strcmp(argv[i], "--hold-order-reply") == 0 && hasValue) {
            if (!positive(1000000, holdOrderReply)) return 2;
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
    if (options.connections.workers <= options.connections.connectionsPerPeer) {
        std::fprintf(stderr,
                     "tovanu_simulator: --workers must be more than --connections-per-peer\n");
        return 2;
    }
    options.memberPort = static_cast<int>(port);
    options.marketPort = static_cast<int>(marketPort);
    options.member.trackingDelay = std::chrono::seconds(trackingDelay);
    options.requestLogCapacity = requestLogFile.empty() ? 200 : 0;
    // One line per held reply, whole, as soon as it is held: an outside test
    // waits for it.
    static std::mutex outputMutex;
    options.replyHeld = [](const tovanu::sim::HeldReply& held) {
        std::lock_guard lock(outputMutex);
        std::printf("held %s %s %s %d\n", held.server.c_str(), held.method.c_str(),
                    held.path.c_str(), held.nth);
        std::fflush(stdout);
    };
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
        "Press Ctrl+C to stop.\n",
        domain.c_str(), domain.c_str(), tovanu::sim::kDemoUserName, tovanu::sim::kDemoPassword,
        trackingDelay, simulator.Market().TradeHost().c_str(),
        simulator.Market().LogisticsHost().c_str(), simulator.MarketPort(),
        simulator.CaFile().c_str(), tovanu::sim::kDemoSellerName, tovanu::sim::kDemoSellerPassword,
        awaiting);
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.Stop();
    if (!requestLogFile.empty() && !WriteRequestLog(requestLogFile, simulator.Requests())) {
        std::fprintf(stderr, "tovanu_simulator: cannot write %s\n", requestLogFile.c_str());
        return 1;
    }
    std::printf("stopped\n");
    return 0;
}
