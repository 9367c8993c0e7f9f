// What a marketplace request costs the client with a trust store of the
// system's size: the simulator's CA added to a copy of the system bundle,
// as the real program trusts the real marketplace.
//
// BM_MarketRequest/0: WinHttpApiRequest (the process's one trust store), its
//   connection kept from one request to the next as the program keeps it.
// BM_MarketRequest/1: the baseline, bare libcurl with the same URL, the same
//   connect-to mapping and a new handle per request that loads the bundle
//   file itself, as each request did before the store was shared.
// The CPU figure is the calling thread's: the simulator runs on threads of
// its own.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "http/TransportSettings.h"
#include "http/WinHttpApiRequest.h"
#include "shop/MarketRouting.h"
#include "sim/Simulator.h"

namespace {

namespace fs = std::filesystem;

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

void BM_MarketRequest(benchmark::State& state) {
    tovanu::sim::SimulatorOptions options;
    options.seed.marketOrders.clear();
    tovanu::sim::Simulator simulator(options);
    if (!simulator.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const fs::path bundle = fs::temp_directory_path() / "tovanu-bench-bundle.pem";
    {
        std::ofstream out(bundle);
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info && info->cainfo) out << std::ifstream(info->cainfo).rdbuf();
        out << std::ifstream(simulator.CaFile()).rdbuf();
    }
    const tovanu::MarketHosts hosts;
    if (!tovanu::RouteMarketTo(hosts, "127.0.0.1", simulator.MarketPort(), bundle.string())) {
        state.SkipWithError("cannot route the marketplace to the simulator");
        return;
    }
    const std::string url = hosts.LogisticsOrigin() + "/member/login.jhtml";
    const std::string connectTo =
        hosts.logisticsHost + ":443:127.0.0.1:" + std::to_string(simulator.MarketPort());
    const bool bare = state.range(0) == 1;
    for (auto _ : state) {
        if (!bare) {
            std::string status;
            tovanu::WinHttpApiRequest(url, {.statusText = &status});
            if (status != "200 OK") state.SkipWithError(("request failed: " + status).c_str());
            continue;
        }
        CURL* easy = curl_easy_init();
        curl_slist* mapping = curl_slist_append(nullptr, connectTo.c_str());
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, mapping);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        long code = 0;
        if (curl_easy_perform(easy) != CURLE_OK ||
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200) {
            state.SkipWithError("bare request failed");
        }
        curl_slist_free_all(mapping);
        curl_easy_cleanup(easy);
    }
    state.SetLabel(bare ? "bare libcurl, bundle per request" : "WinHttpApiRequest");
    tovanu::EndMarketRouting();
    fs::remove(bundle);
}
BENCHMARK(BM_MarketRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
