// The three request routines against a bare libcurl loop, and the memory of
// a large download.
//
// Per-request time: each iteration makes one GET through the routine and one
// through a bare libcurl easy handle that also opens a new connection per
// request, both to the same local server; the counters give both times and
// their ratio (goal: at most 1.1). The server sends without waiting for
// the peer's delayed acknowledgement, as real servers do.
//
// Peak memory of a 200 MB download through WinHttpObjectRequest, with its
// length announced (/1) and chunked without one (/0) (goal: at most 1.2
// times the body): only with TOVANU_BENCH_BIG=1, best alone:
//   TOVANU_BENCH_BIG=1 build/bench/tovanu_bench --benchmark_filter=Download
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "http/CurlEasy.h"
#include "http/InetRequest.h"
#include "http/WinHttpApiRequest.h"
#include "http/WinHttpObjectRequest.h"

namespace {

// A small local site: every GET gets a short JSON-like body.
class LocalServer {
public:
    LocalServer() {
        server_.Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{\"status\":1,\"msg\":\"ok\"}", "application/json");
        });
        // Without this, each reply on a kept connection waits ~26 ms for the
        // client's delayed acknowledgement (Nagle's algorithm).
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/Api/userinfo";
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

LocalServer& Server() {
    static LocalServer server;
    return server;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// One GET on a fresh easy handle: a new connection each time.
void BareCurlGet(const std::string& url) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
}

void CompareWithBareCurl(benchmark::State& state,
                         const std::function<std::string(const std::string&)>& get) {
    tovanu::CurlIsUsable();  // global initialisation outside the timings
    const std::string url = Server().Url();
    using Clock = std::chrono::steady_clock;
    Clock::duration routine{}, bare{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(get(url));
        const auto middle = Clock::now();
        BareCurlGet(url);
        const auto end = Clock::now();
        routine += middle - start;
        bare += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double n = static_cast<double>(state.iterations());
    const double routineUs = std::chrono::duration<double, std::micro>(routine).count() / n;
    const double bareUs = std::chrono::duration<double, std::micro>(bare).count() / n;
    state.counters["routine_us"] = routineUs;
    state.counters["bare_curl_us"] = bareUs;
    state.counters["ratio"] = routineUs / bareUs;
}

void BM_InetRequestGet(benchmark::State& state) {
    CompareWithBareCurl(state, [](const std::string& url) { return tovanu::InetRequest(url); });
}
void BM_WinHttpApiRequestGet(benchmark::State& state) {
    CompareWithBareCurl(state,
                        [](const std::string& url) { return tovanu::WinHttpApiRequest(url); });
}
void BM_WinHttpObjectRequestGet(benchmark::State& state) {
    CompareWithBareCurl(state,
                        [](const std::string& url) { return tovanu::WinHttpObjectRequest(url); });
}
BENCHMARK(BM_InetRequestGet)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WinHttpApiRequestGet)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WinHttpObjectRequestGet)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// --- 200 MB download -------------------------------------------------------

constexpr long long kBigBody = 200LL * 1024 * 1024;

// Peak resident set of this process in bytes since the last ResetPeak().
long long PeakRss() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A child process that answers one request with kBigBody bytes, so the
// server's own buffers are not counted.
pid_t ServeBigBody(int& port, bool announced) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    const pid_t child = fork();
    if (child != 0) {
        close(listener);
        return child;
    }
    const int client = accept(listener, nullptr, nullptr);
    static char buffer[1 << 16];
    read(client, buffer, sizeof buffer);  // the request; its content does not matter
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" +
                             (announced ? "Content-Length: " + std::to_string(kBigBody)
                                        : std::string("Transfer-Encoding: chunked")) +
                             "\r\n\r\n";
    write(client, head.data(), head.size());
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = static_cast<char>('a' + i % 26);
    const auto writeAll = [client](const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t sent = write(client, data, size);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    };
    for (long long left = kBigBody; left > 0;) {
        const auto piece = static_cast<std::size_t>(std::min<long long>(left, sizeof buffer));
        char size[32];
        const int sizeLength = std::snprintf(size, sizeof size, "%zx\r\n", piece);
        if (!announced && !writeAll(size, static_cast<std::size_t>(sizeLength))) break;
        if (!writeAll(buffer, piece)) break;
        if (!announced && !writeAll("\r\n", 2)) break;
        left -= static_cast<long long>(piece);
    }
    if (!announced) writeAll("0\r\n\r\n", 5);
    close(client);
    _exit(0);
}

void BM_Download200MB(benchmark::State& state) {
    for (auto _ : state) {
        int port = 0;
        const pid_t server = ServeBigBody(port, state.range(0) == 1);
        ResetPeak();
        const long long before = PeakRss();
        const std::string body =
            tovanu::WinHttpObjectRequest("http://127.0.0.1:" + std::to_string(port) + "/big.bin");
        const long long peak = PeakRss();
        waitpid(server, nullptr, 0);
        if (static_cast<long long>(body.size()) != kBigBody) {
            state.SkipWithError("the download came back incomplete");
            return;
        }
        state.counters["body_MB"] = static_cast<double>(kBigBody) / (1 << 20);
        state.counters["peak_rss_MB"] = static_cast<double>(peak) / (1 << 20);
        state.counters["rss_before_MB"] = static_cast<double>(before) / (1 << 20);
        state.counters["peak_over_body"] =
            static_cast<double>(peak) / static_cast<double>(kBigBody);
    }
}

const bool kBigRegistered = [] {
    const char* big = std::getenv("TOVANU_BENCH_BIG");
    if (big && std::string(big) == "1") {
        benchmark::RegisterBenchmark("BM_Download200MB", &BM_Download200MB)
            ->Arg(0)
            ->Arg(1)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
