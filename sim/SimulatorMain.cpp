// tovanu_simulator: the member site on loopback for trying the client.
//   tovanu_simulator [--port N] [--tracking-delay SECONDS]
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/Simulator.h"

namespace {

void Usage() {
    std::printf(
        "usage: tovanu_simulator [--port N] [--tracking-delay SECONDS]\n"
        "  --port N                 member-site port on 127.0.0.1 (default 8090; 0 = any free "
        "port)\n"
        "  --tracking-delay SECONDS seconds until a placed gift order gets its tracking number\n"
        "                           (default 30)\n");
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
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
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

    tovanu::sim::SimulatorOptions options;
    options.memberPort = static_cast<int>(port);
    options.member.trackingDelay = std::chrono::seconds(trackingDelay);
    options.requestLogCapacity = 200;
    tovanu::sim::Simulator simulator(options);
    if (!simulator.Start()) {
        std::fprintf(stderr, "tovanu_simulator: cannot listen on 127.0.0.1:%ld (in use?)\n", port);
        return 1;
    }

    const std::string domain = simulator.MemberDomain();
    std::printf(
        "Tovanu member-site simulator\n"
        "  member site:    http://%s/\n"
        "  domain to bind: %s\n"
        "  demo login:     %s / %s\n"
        "  gift orders get a tracking number %ld s after they are placed\n"
        "Press Ctrl+C to stop.\n",
        domain.c_str(), domain.c_str(), tovanu::sim::kDemoUserName, tovanu::sim::kDemoPassword,
        trackingDelay);
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.Stop();
    std::printf("stopped\n");
    return 0;
}
