// A simulator at a distance: each site's connections pay the round trip as
// over a real network, and a kept connection pays fewer of them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "sim/Simulator.h"

namespace tovanu::sim {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kRoundTrip{150};

struct LatencyCase {
    const char* name;
    bool marketplace;
    // Round trips of a first request: the TCP handshake, for HTTPS the
    // TLS handshake, then the request with its reply.
    int firstRequestRoundTrips;
};

std::ostream& operator<<(std::ostream& out, const LatencyCase& row) {
    return out << row.name;
}

class SiteAtADistance : public ::testing::TestWithParam<LatencyCase> {
protected:
    void SetUp() override {
        SimulatorOptions options;
        options.latency = kRoundTrip;
        simulator_ = std::make_unique<Simulator>(options);
        ASSERT_TRUE(simulator_->Start());
        if (GetParam().marketplace) {
            const std::string host = simulator_->Market().TradeHost();
            auto tls = std::make_unique<httplib::SSLClient>(host, simulator_->MarketPort());
            tls->set_hostname_addr_map({{host, "127.0.0.1"}});
            tls->set_ca_cert_path(simulator_->CaFile());
            tls->enable_server_certificate_verification(true);
            client_ = std::move(tls);
        } else {
            client_ = std::make_unique<httplib::ClientImpl>("127.0.0.1", simulator_->MemberPort());
        }
        client_->set_keep_alive(true);
    }

    // Time of one GET on the client's connection; fails the test without a reply.
    milliseconds TimedGet() {
        const auto start = Clock::now();
        const httplib::Result result = client_->Get("/");
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        EXPECT_TRUE(result) << httplib::to_string(result.error());
        return took;
    }

    std::unique_ptr<Simulator> simulator_;
    std::unique_ptr<httplib::ClientImpl> client_;
};

TEST_P(SiteAtADistance, FirstRequestPaysItsHandshakesAndKeptConnectionOnlyItsRoundTrip) {
    const milliseconds first = TimedGet();
    const milliseconds second = TimedGet();
    EXPECT_GE(first, GetParam().firstRequestRoundTrips * kRoundTrip);
    EXPECT_GE(second, kRoundTrip);
    // The kept connection saves its handshakes: less than two round trips.
    EXPECT_LT(second, 2 * kRoundTrip);
    EXPECT_EQ(simulator_->Requests().Count(), 2u);
    EXPECT_EQ(
        GetParam().marketplace ? simulator_->MarketSeatsTaken() : simulator_->MemberSeatsTaken(),
        1u);
}

INSTANTIATE_TEST_SUITE_P(Simulator, SiteAtADistance,
                         ::testing::Values(LatencyCase{"MemberSiteOverHttp", false, 2},
                                           LatencyCase{"MarketplaceOverHttps", true, 3}),
                         [](const ::testing::TestParamInfo<LatencyCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tovanu::sim
