// MemberApi against the simulator on loopback: login, the two catalogue
// calls and an order of 1,000 receipt lines. The benchmark's time is the
// client-side wall time of one call. Beside it, from the same calls:
//   sim_us        the simulator's own handling time (body in to reply built)
//   transport_us  time inside the transport minus the simulator's time
//   client_us     the client's own work: body, signing, JSON parse
//   client_share  client_us as a fraction of the wall time
// The order handler encodes the receipt before it calls PlaceOrder; that
// step is timed on its own (BM_MemberEncodeReceipt1000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "data/Charset.h"
#include "http/InetRequest.h"
#include "member/MemberApi.h"
#include "sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

std::string ThousandLineReceipt() {
    const std::string name = tovanu::charset::Gbk("张三");
    const std::string region = tovanu::charset::Gbk("浙江省 杭州市 西湖区 文三路");
    std::string receipt;
    for (int i = 0; i < 1000; ++i) {
        receipt += name + std::to_string(i) + ",138" + std::to_string(10000000 + i) + "," + region +
                   std::to_string(i + 1) + tovanu::charset::Gbk("号") + ",35612019876" +
                   std::to_string(54320000 + i) + "\r\n";
    }
    return receipt;
}

// Runs `call` (true when the site accepted it) once per iteration against a fresh simulator, timing
// it by hand so that reading the simulator's record stays outside the measurement.
void RunMemberCall(benchmark::State& state, const std::function<bool(tovanu::MemberApi&)>& call) {
    tovanu::sim::SimulatorOptions options;
    options.member.trackingDelay = std::chrono::hours(1);
    options.requestLogCapacity = 4;
    tovanu::sim::Simulator simulator(options);
    if (!simulator.Start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    simulator.Member().SetBalance(tovanu::sim::kDemoUserName, 1'000'000'000'000LL);

    Clock::duration inTransport{};
    tovanu::MemberApi api(simulator.MemberDomain(),
                          [&inTransport](const std::string& url, const std::string& body) {
                              const auto start = Clock::now();
                              tovanu::InetRequestOptions request;
                              request.method = 1;
                              request.bodyText = body;
                              std::string reply = tovanu::InetRequest(url, request);
                              inTransport += Clock::now() - start;
                              return reply;
                          });
    if (api.Login(tovanu::sim::kDemoUserName, tovanu::sim::kDemoPassword).GetText("status") !=
        "1") {
        state.SkipWithError("demo login refused");
        return;
    }

    double wallUs = 0, simUs = 0, transportUs = 0;
    for (auto _ : state) {
        inTransport = {};
        const auto start = Clock::now();
        const bool succeeded = call(api);
        const auto wall = Clock::now() - start;
        if (!succeeded) {
            state.SkipWithError("the site refused the call");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(wall).count());

        const auto last = simulator.Requests().Last();
        const double sim = last ? Microseconds(last->handlingTime) : 0;
        wallUs += Microseconds(wall);
        simUs += sim;
        transportUs += Microseconds(inTransport) - sim;
    }
    const double clientUs = wallUs - simUs - transportUs;
    using benchmark::Counter;
    state.counters["sim_us"] = Counter(simUs, Counter::kAvgIterations);
    state.counters["transport_us"] = Counter(transportUs, Counter::kAvgIterations);
    state.counters["client_us"] = Counter(clientUs, Counter::kAvgIterations);
    state.counters["client_share"] = wallUs > 0 ? clientUs / wallUs : 0;
}

void BM_MemberLogin(benchmark::State& state) {
    RunMemberCall(state, [](tovanu::MemberApi& api) {
        return api.Login(tovanu::sim::kDemoUserName, tovanu::sim::kDemoPassword)
                   .GetText("status") == "1";
    });
}
BENCHMARK(BM_MemberLogin)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);

void BM_MemberGiftTypes(benchmark::State& state) {
    RunMemberCall(state,
                  [](tovanu::MemberApi& api) { return api.GetGiftTypes().GetCount("list") > 0; });
}
BENCHMARK(BM_MemberGiftTypes)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);

void BM_MemberSenderAddresses(benchmark::State& state) {
    RunMemberCall(state, [](tovanu::MemberApi& api) {
        return api.GetSenderAddresses().GetCount("list") > 0;
    });
}
BENCHMARK(BM_MemberSenderAddresses)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);

void BM_MemberPlaceOrder1000(benchmark::State& state) {
    const std::string fields =
        "type_id=11&delivery=101&receipt=" + tovanu::MemberApi::EncodeParam(ThousandLineReceipt());
    RunMemberCall(state, [&fields](tovanu::MemberApi& api) {
        return api.PlaceOrder(fields).GetText("status") == "1";
    });
}
BENCHMARK(BM_MemberPlaceOrder1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);

void BM_MemberEncodeReceipt1000(benchmark::State& state) {
    const std::string receipt = ThousandLineReceipt();
    for (auto _ : state)
        benchmark::DoNotOptimize(tovanu::MemberApi::EncodeParam(receipt));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * receipt.size()));
}
BENCHMARK(BM_MemberEncodeReceipt1000)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
