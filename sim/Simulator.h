// The local simulator: the member site served over HTTP on loopback, for
// tests, benchmarks and the demo. Start() binds free ports unless told
// otherwise; the ports, the site's state and the record of every request
// are then open to the caller. Stop() (or the destructor) ends it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/MarketOrderBook.h"
#include "sim/MemberSite.h"
#include "sim/RequestLog.h"
#include "sim/SimData.h"

namespace tovanu::sim {

struct SimulatorOptions {
    std::string bindAddress = "127.0.0.1";
    int memberPort = 0;  // 0 picks a free port
    // Larger request bodies (chunked ones too) are refused with status 0.
    std::size_t maxBodyBytes = 8u << 20;
    // Requests kept in the record, the newest; 0 keeps all.
    std::size_t requestLogCapacity = 1000;
    MemberSiteOptions member;
    SimSeed seed = DemoSeed();
};

class Simulator {
public:
    explicit Simulator(SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds and starts serving; false when a port cannot be bound.
    bool Start();
    void Stop();
    bool Running() const;

    int MemberPort() const;
    // The port of the member site's file downloads (same host).
    int ExportPort() const;
    // The member-site domain a client binds: "127.0.0.1:port".
    std::string MemberDomain() const;

    MemberSite& Member();
    RequestLog& Requests();
    MarketOrderBook& MarketOrders();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct SimResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Value of the first header of that name (ASCII case folded), or "".
    std::string Header(const std::string& name) const;
};

// One plain HTTP request to a simulated server, for tests and benchmarks that
// need to reach it without the product's transport; nullopt when no reply
// came. A non-empty body is sent with `contentType`.
std::optional<SimResponse> SimFetch(
    const std::string& host, int port, const std::string& method, const std::string& target,
    const std::string& body = {},
    const std::vector<std::pair<std::string, std::string>>& headers = {},
    const std::string& contentType = "application/x-www-form-urlencoded");

}  // namespace tovanu::sim
