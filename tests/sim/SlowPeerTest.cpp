// Slow peers against the simulator's servers: connections that trickle
// in a request a byte at a time must neither starve the other peers nor be
// waited on past the request deadline, and one address holds a bounded
// number of connections.
#include "sim/Simulator.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"

namespace tovanu::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Site { Member, Export, Market };

// The first bytes of a TLS handshake: a record announcing 512 bytes of
// ClientHello, of which only these come.
const std::string kHelloStart =
    std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + std::string(120, '\x11');
const std::string kHeadStart =
    "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(120, 'a');

int PortOf(Simulator& simulator, Site site) {
    return site == Site::Member   ? simulator.MemberPort()
           : site == Site::Export ? simulator.ExportPort()
                                  : simulator.MarketPort();
}

std::size_t SeatsTaken(Simulator& simulator, Site site) {
    return site == Site::Market ? simulator.MarketSeatsTaken() : simulator.MemberSeatsTaken();
}

// Waits until `seats` connections have been taken up by the server of
// `site`; false when that has not happened within a bound far above any
// run's.
bool AwaitSeatsTaken(Simulator& simulator, Site site, std::size_t seats) {
    const auto until = Clock::now() + 20s;
    while (SeatsTaken(simulator, site) < seats) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A normal request to the site.
std::optional<SimResponse> NormalRequest(Simulator& simulator, Site site) {
    if (site != Site::Market) return SimFetch("127.0.0.1", PortOf(simulator, site), "GET", "/");
    return SimFetchTls("127.0.0.1", simulator.MarketPort(), simulator.Market().LogisticsHost(),
                       simulator.CaFile(), "GET", "/member/login.jhtml");
}

const char* ExpectedText(Site site) {
    return site == Site::Market ? "<h1>卖家登录</h1>" : "<h1>会员中心</h1>";
}

struct NamedSite {
    const char* name;
    Site site;
};

void PrintTo(const NamedSite& row, std::ostream* out) {
    *out << row.name;
}

class SlowPeers : public testing::TestWithParam<NamedSite> {};

// Eighty connections that each send a byte of their request (for the
// marketplace, of their TLS handshake) every half second hold on while a
// normal request comes and goes.
TEST_P(SlowPeers, NormalRequestIsAnsweredWhileEightyConnectionsTrickle) {
    const Site site = GetParam().site;
    SimulatorOptions options;
    // Long past the test: only the limits on connections keep room.
    options.connections.requestDeadline = 60s;
    Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());
    const std::string& script = site == Site::Member ? kHeadStart : kHelloStart;

    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 80; ++i) {
        slow.push_back(std::make_unique<RawClient>(PortOf(simulator, site)));
        ASSERT_TRUE(slow.back()->Connected());
        slow.back()->Send(script.substr(0, 1));
    }
    // The server has taken up every slow connection.
    ASSERT_TRUE(AwaitSeatsTaken(simulator, site, 80)) << SeatsTaken(simulator, site);
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (std::size_t next = 1; next < script.size() && !done; ++next) {
            for (auto& client : slow)
                client->Send(script.substr(next, 1));
            for (int slice = 0; slice < 5 && !done; ++slice)
                std::this_thread::sleep_for(100ms);
        }
    });

    const auto reply = NormalRequest(simulator, site);
    done = true;
    trickle.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(reply->body.find(ExpectedText(site)), std::string::npos) << reply->body;
}

INSTANTIATE_TEST_SUITE_P(Simulator, SlowPeers,
                         testing::Values(NamedSite{"MemberSite", Site::Member},
                                         NamedSite{"Marketplace", Site::Market}),
                         [](const auto& info) { return std::string(info.param.name); });

// How a trickling connection ended: what the server sent before it closed
// the connection and how long after the connection was opened.
struct Cut {
    std::string reply;
    Clock::duration after;
};

// Sends `script` a byte every 100 ms (over `ssl` when set) and watches for
// the server to close the connection; nullopt if it still listens after the
// last byte.
std::optional<Cut> Trickle(int socket, SSL* ssl, const std::string& script,
                           Clock::time_point opened) {
    std::string reply;
    for (const char byte : script) {
        const bool sent = ssl != nullptr ? SSL_write(ssl, &byte, 1) == 1
                                         : send(socket, &byte, 1, MSG_NOSIGNAL) == 1;
        pollfd ready{socket, POLLIN, 0};
        if (sent && poll(&ready, 1, 100) == 0) continue;
        for (;;) {
            char buffer[4096];
            const int got =
                ssl != nullptr
                    ? SSL_read(ssl, buffer, sizeof buffer)
                    : static_cast<int>(recv(socket, buffer, sizeof buffer, MSG_DONTWAIT));
            if (got > 0) {
                reply.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            const bool again = ssl != nullptr ? SSL_get_error(ssl, got) == SSL_ERROR_WANT_READ
                                              : got < 0 && errno == EAGAIN;
            if (again && sent) break;
            return Cut{reply, Clock::now() - opened};
        }
    }
    return std::nullopt;
}

struct TrickleCase {
    const char* name;
    Site site;
    bool handshakeFirst;  // a whole TLS handshake, then the request trickles over TLS
    std::string sentAtOnce;
    std::string trickled;
};

void PrintTo(const TrickleCase& row, std::ostream* out) {
    *out << row.name;
}

class TrickledRequest : public testing::TestWithParam<TrickleCase> {};

TEST_P(TrickledRequest, IsCutOffAtTheDeadlineWithoutReply) {
    const TrickleCase& row = GetParam();
    SimulatorOptions options;
    options.connections.requestDeadline = 1s;
    Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());

    const auto opened = Clock::now();
    RawClient client(PortOf(simulator, row.site));
    ASSERT_TRUE(client.Connected());
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                              SSL_CTX_free);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
    if (row.handshakeFirst) {
        ssl.reset(SSL_new(context.get()));
        SSL_set_fd(ssl.get(), client.Socket());
        SSL_set_tlsext_host_name(ssl.get(), simulator.Market().LogisticsHost().c_str());
        ASSERT_EQ(SSL_connect(ssl.get()), 1);
        ASSERT_EQ(SSL_write(ssl.get(), row.sentAtOnce.data(), int(row.sentAtOnce.size())),
                  int(row.sentAtOnce.size()));
        fcntl(client.Socket(), F_SETFL, fcntl(client.Socket(), F_GETFL) | O_NONBLOCK);
    } else {
        ASSERT_TRUE(client.Send(row.sentAtOnce));
    }

    const std::optional<Cut> cut = Trickle(client.Socket(), ssl.get(), row.trickled, opened);
    ASSERT_TRUE(cut) << "still open after " << row.trickled.size() << " bytes trickled";
    EXPECT_EQ(cut->reply, "");
    EXPECT_GE(cut->after, 1s);
    // Still serving the others.
    const auto reply = NormalRequest(simulator, row.site);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, TrickledRequest,
    testing::Values(TrickleCase{"MemberHead", Site::Member, false, "", kHeadStart},
                    TrickleCase{"MemberBody", Site::Member, false,
                                "POST /Api/userinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nContent-Length: 500\r\n\r\n",
                                std::string(120, 'a')},
                    TrickleCase{"ExportHead", Site::Export, false, "", kHeadStart},
                    TrickleCase{"MarketHandshake", Site::Market, false, "", kHelloStart},
                    TrickleCase{"MarketHeadOverTls", Site::Market, true, "G",
                                "ET /member/login.jhtml HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " +
                                    std::string(120, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

// One address at its limit: a newcomer takes the place of the connection
// that has waited longest for its request; the others are answered.
TEST(Simulator, NewcomerTakesThePlaceOfTheLongestWaitingConnection) {
    SimulatorOptions options;
    options.connections.connectionsPerPeer = 4;
    Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<RawClient>(simulator.MemberPort()));
        ASSERT_TRUE(clients.back()->Send("GET / HTTP/1.1\r\n"));
        // The server takes each up before the next one comes.
        ASSERT_TRUE(AwaitSeatsTaken(simulator, Site::Member, i + 1u))
            << SeatsTaken(simulator, Site::Member);
    }
    EXPECT_EQ(clients[0]->ReadAllWithin(2s), std::optional<std::string>(""));
    for (int i = 1; i < 5; ++i) {
        clients[i]->Send("Host: 127.0.0.1\r\nConnection: close\r\n\r\n");
        const std::string reply = clients[i]->ReadAll();
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << i << ": " << reply;
    }
}

// One address at its limit with every connection being answered: the
// newcomer is closed at once, and those being answered get their replies.
TEST(Simulator, NewcomerIsClosedWhileTheAddressesConnectionsAreAnswered) {
    SimulatorOptions options;
    options.connections.connectionsPerPeer = 2;
    Simulator simulator(options);
    ASSERT_TRUE(simulator.Start());
    MarketFaults faults;
    faults.slowReply = 1500ms;
    simulator.Market().SetFaults(faults);
    std::optional<SimResponse> replies[2];
    std::thread first([&] { replies[0] = NormalRequest(simulator, Site::Market); });
    std::thread second([&] { replies[1] = NormalRequest(simulator, Site::Market); });
    for (int i = 0; i < 200 && simulator.Requests().Count() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(simulator.Requests().Count(), 2u);

    RawClient newcomer(simulator.MarketPort());
    ASSERT_TRUE(newcomer.Connected());
    EXPECT_EQ(newcomer.ReadAllWithin(1s), std::optional<std::string>(""));
    first.join();
    second.join();
    for (const auto& reply : replies) {
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_NE(reply->body.find(ExpectedText(Site::Market)), std::string::npos);
    }
}

}  // namespace
}  // namespace tovanu::sim
