// The marketplace client against the simulator over HTTPS on loopback.
//
// BM_ShopImport/N: the pending-order import of N orders (N/15 sold-order
// pages and N order-detail pages, a new TLS connection each). The time is
// the wall time of one import; beside it, from the same imports:
//   sim_us        the simulator's own handling time (request in to reply built)
//   transport_us  time inside the transport minus the simulator's time
//   client_us     the client's own work: JSON, detail pages, recipient lines
//   client_share  client_us as a fraction of the wall time
// (Its transport, timed from outside, sees the requests one at a time.)
// BM_ShopImportClientOnly/N/J: the same import with every reply taken from
// memory (the simulator's pages, made beforehand), so only the client's own
// work is timed and its growth with N shows without the network's noise;
// J=1 with a shipment journal of N placed gift orders, whose lookups the
// import makes (its share of the client's CPU is the difference).
// BM_ConsignFormBody/B: the consignment body from a form page (GBK) padded to
// B bytes (0: the page as the simulator serves it, as on the road), against
// BM_ConsignFormGumboBaseline/B: a bare gumbo parse of the same page in UTF-8
// and one walk of its tree.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "ImportReplies.h"
#include "data/Charset.h"
#include "journal/ShipmentJournal.h"
#include "shop/ConsignForm.h"
#include "shop/MarketRouting.h"
#include "shop/ShopClient.h"
#include "sim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

class BoxView : public tovanu::ShopView {
public:
    std::string RecipientText() const override { return box; }
    void AppendRecipientText(std::string_view text) override { box += text; }
    void SetFetchEnabled(bool) override {}
    std::string ShopName() const override { return {}; }
    void SetShopName(std::string_view) override {}
    void ShowMessage(std::string_view text) override { message = text; }

    std::string box, message;
};

// Starts `simulator` with `count` orders awaiting shipment, routes the
// marketplace's hosts to it and logs the seller in; false, with the run
// skipped, when any of it fails.
bool PrepareImport(benchmark::State& state, tovanu::sim::Simulator& simulator, int count,
                   const tovanu::MarketHosts& hosts, tovanu::ShopCookie& cookie) {
    if (!simulator.Start()) {
        state.SkipWithError("simulator did not start");
        return false;
    }
    for (const auto& order : tovanu::sim::NumberedMarketOrders(count))
        simulator.MarketOrders().Add(order);
    if (!tovanu::RouteMarketTo(hosts, "127.0.0.1", simulator.MarketPort(), simulator.CaFile())) {
        state.SkipWithError("cannot route the marketplace to the simulator");
        return false;
    }
    cookie.tradeCookie =
        simulator.Market().LogIn(tovanu::sim::kDemoSellerName, tovanu::sim::kDemoSellerPassword);
    return true;
}

void BM_ShopImport(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    tovanu::sim::SimulatorOptions options;
    options.seed.marketOrders.clear();
    tovanu::sim::Simulator simulator(options);
    const tovanu::MarketHosts hosts;
    tovanu::ShopCookie cookie;
    if (!PrepareImport(state, simulator, count, hosts, cookie)) return;

    Clock::duration inTransport{};
    BoxView view;
    tovanu::ShopClient client(
        cookie, std::filesystem::temp_directory_path(), hosts, &view,
        [&inTransport](const std::string& url, const tovanu::WinHttpApiRequestOptions& request) {
            const auto start = Clock::now();
            std::string reply = tovanu::WinHttpApiRequest(url, request);
            inTransport += Clock::now() - start;
            return reply;
        });
    const long pages = (count + 14) / 15;  // the simulator's 15 orders a page
    const std::string finished = tovanu::ShopClient::FinishedText({pages, pages, count, pages, {}});

    double wallUs = 0, simUs = 0, transportUs = 0;
    for (auto _ : state) {
        view = {};
        simulator.Requests().Clear();
        inTransport = {};
        const auto start = Clock::now();
        client.StartImport();
        const auto wall = Clock::now() - start;
        if (view.message != finished ||
            static_cast<int>(std::count(view.box.begin(), view.box.end(), '\n')) != count) {
            state.SkipWithError("the import did not bring every order");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
        double sim = 0;
        for (const auto& request : simulator.Requests().All())
            sim += Microseconds(request.handlingTime);
        wallUs += Microseconds(wall);
        simUs += sim;
        transportUs += Microseconds(inTransport) - sim;
    }
    tovanu::EndMarketRouting();
    const double clientUs = wallUs - simUs - transportUs;
    using benchmark::Counter;
    state.counters["sim_us"] = Counter(simUs, Counter::kAvgIterations);
    state.counters["transport_us"] = Counter(transportUs, Counter::kAvgIterations);
    state.counters["client_us"] = Counter(clientUs, Counter::kAvgIterations);
    state.counters["client_share"] = wallUs > 0 ? clientUs / wallUs : 0;
}
BENCHMARK(BM_ShopImport)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// BM_ShopImportAtADistance/N/MS: the import of N orders through the
// program's own transport (detail pages four at once) from a marketplace MS
// ms round trip away. Beside the wall time, from the requests the simulator
// recorded: bound_ms = (pages + details / 4) x MS, ratio = wall / bound, and
// connections = the connections the marketplace saw opened for the import.
//   bench/tovanu_bench --benchmark_filter=ShopImportAtADistance
void BM_ShopImportAtADistance(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto roundTrip = std::chrono::milliseconds(state.range(1));
    tovanu::sim::SimulatorOptions options;
    options.seed.marketOrders.clear();
    options.latency = roundTrip;
    options.requestLogCapacity = 0;  // every request of the import counts in the bound
    tovanu::sim::Simulator simulator(options);
    const tovanu::MarketHosts hosts;
    tovanu::ShopCookie cookie;
    if (!PrepareImport(state, simulator, count, hosts, cookie)) return;
    BoxView view;
    tovanu::ShopClient client(cookie, std::filesystem::temp_directory_path(), hosts, &view);
    const long pages = (count + 14) / 15;  // the simulator's 15 orders a page
    const std::string finished = tovanu::ShopClient::FinishedText({pages, pages, count, pages, {}});

    double wallMs = 0, boundMs = 0, connections = 0;
    for (auto _ : state) {
        view = {};
        simulator.Requests().Clear();
        const std::size_t seatsBefore = simulator.MarketSeatsTaken();
        const auto start = Clock::now();
        client.StartImport();
        const auto wall = Clock::now() - start;
        if (view.message != finished ||
            static_cast<int>(std::count(view.box.begin(), view.box.end(), '\n')) != count) {
            state.SkipWithError("the import did not bring every order");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
        const double lists = static_cast<double>(
            simulator.Requests().ForPath("/trade/itemlist/asyncSold.htm").size());
        const double details = static_cast<double>(
            simulator.Requests().ForPath("/trade/detail/trade_order_detail.htm").size());
        wallMs += std::chrono::duration<double, std::milli>(wall).count();
        boundMs += (lists + details / 4) * static_cast<double>(roundTrip.count());
        connections += static_cast<double>(simulator.MarketSeatsTaken() - seatsBefore);
    }
    tovanu::EndMarketRouting();
    using benchmark::Counter;
    state.counters["bound_ms"] = Counter(boundMs, Counter::kAvgIterations);
    state.counters["ratio"] = boundMs > 0 ? wallMs / boundMs : 0;
    state.counters["connections"] = Counter(connections, Counter::kAvgIterations);
}
BENCHMARK(BM_ShopImportAtADistance)
    ->Args({1000, 40})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

void BM_ShopImportClientOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const tovanu::MarketHosts hosts;
    const tovanu::bench::ImportReplies replies(count, hosts);
    tovanu::ShopCookie cookie;
    BoxView view;
    tovanu::ShopClient client(cookie, std::filesystem::temp_directory_path(), hosts, &view,
                              std::cref(replies));
    // /1: with a shipment journal that holds as many placed gift orders for
    // other marketplace orders (each imported order is looked up in it).
    std::unique_ptr<tovanu::ShipmentJournal> journal;
    const std::filesystem::path journalDirectory =
        std::filesystem::temp_directory_path() / ("tovanu-bench-import-" + std::to_string(count));
    if (state.range(1) == 1) {
        std::filesystem::remove_all(journalDirectory);
        journal = tovanu::ShipmentJournal::Open(journalDirectory / "journal.db").journal;
        std::vector<tovanu::GiftOrderEntry> placed(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            placed[static_cast<std::size_t>(i)].tradeId = std::to_string(4561201900000000000LL + i);
        const auto attempt = journal ? journal->BeginPlacement(placed, 1) : std::nullopt;
        if (!attempt || !journal->ConfirmPlacement(*attempt)) {
            state.SkipWithError("cannot make the journal");
            return;
        }
        client.SetJournal(journal.get());
    }
    for (auto _ : state) {
        view = {};
        client.StartImport();
        if (static_cast<int>(std::count(view.box.begin(), view.box.end(), '\n')) != count) {
            state.SkipWithError("the import did not bring every order");
            break;
        }
    }
    client.SetJournal(nullptr);
    journal.reset();
    std::filesystem::remove_all(journalDirectory);
}
BENCHMARK(BM_ShopImportClientOnly)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

// A consignment form page of the simulator, padded to `minimumBytes`.
std::string FormPage(std::size_t minimumBytes) {
    tovanu::sim::MarketSiteOptions options;
    options.formMinimumBytes = minimumBytes;
    auto orders = std::make_shared<tovanu::sim::MarketOrderBook>();
    orders->Add({"3561201987654321001", "李雷", "13900000001", "北京市", "北京市", "海淀区",
                 "中关村大街1号", "100080"});
    tovanu::sim::MarketSite site(orders, options);
    tovanu::sim::MarketRequest request;
    request.host = site.LogisticsHost();
    request.method = "GET";
    request.path = "/user/consign.htm";
    request.query = "trade_id=3561201987654321001";
    request.cookieHeader =
        site.LogIn(tovanu::sim::kDemoSellerName, tovanu::sim::kDemoSellerPassword);
    return site.Handle(request).body;
}

void BM_ConsignFormBody(benchmark::State& state) {
    const std::string page = FormPage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tovanu::ConsignFormBody(page, "wuliu.taobao.com"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ConsignFormBody)->Arg(0)->Arg(300 * 1024)->Unit(benchmark::kMicrosecond);

std::size_t CountNamedElements(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return 0;
    const GumboVector& children =
        node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
    std::size_t count = node->type == GUMBO_NODE_ELEMENT &&
                                gumbo_get_attribute(&node->v.element.attributes, "name") != nullptr
                            ? 1
                            : 0;
    for (unsigned i = 0; i < children.length; ++i)
        count += CountNamedElements(static_cast<const GumboNode*>(children.data[i]));
    return count;
}

void BM_ConsignFormGumboBaseline(benchmark::State& state) {
    const std::string page =
        tovanu::charset::GbkToUtf8(FormPage(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        GumboOutput* output =
            gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
        benchmark::DoNotOptimize(CountNamedElements(output->document));
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ConsignFormGumboBaseline)->Arg(0)->Arg(300 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace
