// Stop latency on a hung marketplace request: from the moment the seller's
// click is there (the request has reached the simulator, which never
// answers) to the request routine's return. The click is seen by the next
// run of the waiting hook, as the GUI's hook sees a queued click; the figure
// therefore includes the wait until that run (at most the 30 ms pump
// interval). Goal: at most 200 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "data/CancelToken.h"
#include "data/Events.h"
#include "http/WinHttpApiRequest.h"
#include "shop/MarketRouting.h"
#include "shop/ShopHeaders.h"
#include "sim/Simulator.h"

namespace {

void BM_StopOnAHungMarketplaceRequest(benchmark::State& state) {
    tovanu::sim::SimulatorOptions options;
    tovanu::sim::Simulator sim(options);
    if (!sim.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    tovanu::MarketHosts hosts;
    if (!tovanu::RouteMarketTo(hosts, "127.0.0.1", sim.MarketPort(), sim.CaFile())) {
        state.SkipWithError("no route to the simulator");
        return;
    }
    tovanu::sim::MarketFaults faults;
    faults.hangReplies = true;
    sim.Market().SetFaults(faults);
    const std::string url = tovanu::SoldOrdersUrl(hosts);
    for (auto _ : state) {
        tovanu::CancelToken token;
        tovanu::CancelToken::Scope scope(token);
        const std::size_t before = sim.Requests().Count();
        std::atomic<bool> clicked{false};
        std::chrono::steady_clock::time_point clickedAt;
        // The seller clicks once the request is in.
        std::thread seller([&] {
            while (sim.Requests().Count() == before)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            clickedAt = std::chrono::steady_clock::now();
            clicked = true;
        });
        const tovanu::PumpHook previous = tovanu::SetWaitingPumpHook([&] {
            if (clicked) token.Cancel();
        });
        std::string status;
        tovanu::WinHttpApiRequestOptions request;
        request.method = 1;
        request.statusText = &status;
        tovanu::WinHttpApiRequest(url, request);
        const auto returned = std::chrono::steady_clock::now();
        tovanu::SetWaitingPumpHook(previous);
        seller.join();
        state.SetIterationTime(std::chrono::duration<double>(returned - clickedAt).count());
        if (status != tovanu::WinHttpApiStatus::Cancelled()) state.SkipWithError("not cut off");
    }
    sim.Market().SetFaults({});
    tovanu::EndMarketRouting();
}
BENCHMARK(BM_StopOnAHungMarketplaceRequest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
