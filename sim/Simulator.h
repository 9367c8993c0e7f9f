// The local simulator, for tests, benchmarks and the demo: the member site
// served over HTTP and the marketplace (trade and logistics host on one
// server that routes by the Host header) over HTTPS, both on loopback.
// Start() binds free ports unless told otherwise; the ports, the sites'
// state, the marketplace's CA certificate file and the record of every
// request are then open to the caller. Stop() (or the destructor) ends it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/ConnectionLimits.h"
#include "sim/MarketOrderBook.h"
#include "sim/MarketSite.h"
#include "sim/MemberSite.h"
#include "sim/RequestLog.h"
#include "sim/RobotInbox.h"
#include "sim/SimData.h"

namespace tovanu::sim {

// A reply held back after its request was handled (MarketFaults::holdReply,
// MemberSite::HoldReplyAfterHandling).
struct HeldReply {
    std::string server;  // "member", "logistics", ...: as RecordedRequest::server
    std::string method;
    std::string path;
    int nth = 0;  // the hold's count
};

// New paid orders arriving at the marketplace while the simulator runs
// (OrderArrivals): `count` of them every `every`; a zero interval or count
// brings none by itself.
struct NewOrderOptions {
    std::chrono::milliseconds every{0};
    int count = 0;
};

// The member site's gift prices changing once, `after` this long from
// Start(); negative: never by itself.
struct PriceChangeOptions {
    std::chrono::milliseconds after{-1};
    GiftPriceChange change{};
};

struct SimulatorOptions {
    std::string bindAddress = "127.0.0.1";
    int memberPort = 0;  // 0 picks a free port
    int marketPort = 0;  // 0 picks a free port; -1 serves no marketplace
    // Larger request bodies (chunked ones too) are refused with status 0.
    std::size_t maxBodyBytes = 8u << 20;
    // Requests kept in the record, the newest; 0 keeps all.
    std::size_t requestLogCapacity = 1000;
    // Slow peers: the time a request may take to arrive and the connections
    // one address may hold, on each of the two servers.
    ConnectionLimits connections;
    // The round trip between client and both sites: every connection to the
    // member site and the marketplace pays it as over a real network, half
    // each way (see ConnectionStream). Zero: loopback speed.
    std::chrono::milliseconds latency{0};
    MemberSiteOptions member;
    MarketSiteOptions market;
    // The marketplace's TLS identity: with both files set, the server
    // certificate and key are loaded from them and caFile names the CA
    // certificate that signed them. Otherwise a CA and certificate are made
    // at start and the CA certificate is written to caFile (default: a
    // file in the temporary directory, removed when the simulator ends).
    std::string certificateFile, keyFile, caFile;
    SimSeed seed = DemoSeed();
    NewOrderOptions newOrders{};
    PriceChangeOptions priceChange{};
    // Told from the server thread once a request was handled and its reply
    // is being held.
    std::function<void(const HeldReply&)> replyHeld;
    // Told from the server thread with each request as it is added to the
    // record (before its reply goes out).
    std::function<void(const RecordedRequest&)> requestRecorded;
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

    // The marketplace's HTTPS port, 0 when it is not served.
    int MarketPort() const;
    // The CA certificate (PEM) a client trusts to reach the marketplace.
    std::string CaFile() const;

    // Connections each server has taken up so far, one per connection that
    // reached a serving thread (refused ones not counted).
    std::size_t MemberSeatsTaken() const;
    std::size_t MarketSeatsTaken() const;

    MemberSite& Member();
    // The group robots on the member site's server (/robot/...).
    RobotInbox& Robots();
    MarketSite& Market();
    RequestLog& Requests();
    MarketOrderBook& MarketOrders();

    // The next batch of new orders arrives now (NewOrderOptions::count of
    // them, or `count` when given) and the wait for the one after starts
    // anew; returns the orders added.
    std::vector<MarketOrder> ArriveNewOrders(std::optional<int> count = std::nullopt);
    // New orders added so far, by the timer and ArriveNewOrders().
    std::size_t NewOrdersArrived() const;
    // The price change of PriceChangeOptions happens now, unless it already
    // happened.
    void ChangePricesNow();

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

// The same over HTTPS to the marketplace at `host`:`port`, asked for as
// `hostName` (server name and Host header), its certificate checked against
// the CA certificate in `caFile`.
std::optional<SimResponse> SimFetchTls(const std::string& host, int port,
                                       const std::string& hostName, const std::string& caFile,
                                       const std::string& method, const std::string& target);
// The same with a form body (urlencoded) and header lines (a Cookie line).
std::optional<SimResponse> SimFetchTls(
    const std::string& host, int port, const std::string& hostName, const std::string& caFile,
    const std::string& method, const std::string& target, const std::string& body,
    const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace tovanu::sim
