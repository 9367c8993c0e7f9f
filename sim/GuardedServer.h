// A simulated site's HTTP or HTTPS server that slow peers cannot starve:
// every request must arrive whole (for HTTPS after the TLS handshake, both
// within the same time) before its deadline, and each remote address holds
// a bounded number of connections, fewer than the server's threads.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

#include "sim/ConnectionLimits.h"
#include "sim/PeerSeats.h"

namespace tovanu::sim {

class GuardedServer : public httplib::Server {
public:
    // Plain HTTP.
    explicit GuardedServer(const ConnectionLimits& limits);
    // HTTPS with this certificate and key (not taken over).
    GuardedServer(const ConnectionLimits& limits, X509* certificate, EVP_PKEY* key);
    ~GuardedServer() override;
    GuardedServer(const GuardedServer&) = delete;
    GuardedServer& operator=(const GuardedServer&) = delete;

    // False when the TLS identity could not be set up.
    bool is_valid() const override;

    // Binds `address`:`port` (0: any free port) with room for a burst of
    // connections waiting to be accepted; the port, or -1 when it cannot.
    int Bind(const std::string& address, int port);

    // Called from a request handler: true when the peer of the connection
    // the handler answers has closed it (or it broke), so no reply can reach
    // the peer any more.
    static bool PeerClosedConnection();

    // Serves every connection as one to a peer `roundTrip` away (see
    // ConnectionStream); zero, the default, serves at loopback speed.
    void SetRoundTrip(std::chrono::milliseconds roundTrip) { roundTrip_ = roundTrip; }

    // Connections taken up so far (see PeerSeats::Taken).
    std::size_t SeatsTaken() const { return seats_.Taken(); }

private:
    bool process_and_close_socket(socket_t socket) override;

    struct TlsContextFree {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };

    const ConnectionLimits limits_;
    bool tls_;
    std::unique_ptr<SSL_CTX, TlsContextFree> tlsContext_;
    PeerSeats seats_;
    std::chrono::milliseconds roundTrip_{0};
};

}  // namespace tovanu::sim
