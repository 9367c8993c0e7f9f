#include "sim/GuardedServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "sim/ConnectionStream.h"

namespace tovanu::sim {

namespace {

// Frees no memory: the pointer refers to a local variable, and only the descriptor behind it is
// released.
struct SocketClose {
    void operator()(const socket_t* socket) const {
        ::shutdown(*socket, SHUT_RDWR);
        ::close(*socket);
    }
};

struct TlsFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// The connection the current thread serves.
thread_local socket_t tServedSocket = INVALID_SOCKET;

// 5 s and 300000 µs give 5300 ms; a rest below one millisecond is dropped.
std::chrono::milliseconds Milliseconds(time_t seconds, time_t microseconds) {
    return std::chrono::milliseconds(seconds * 1000 + microseconds / 1000);
}

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits)
    : limits_(limits), tls_(false), seats_(limits.connectionsPerPeer) {
    const std::size_t workers = limits.workers;
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

// On failure the context stays empty, and is_valid reports that, since a constructor has no result
// to return.
GuardedServer::GuardedServer(const ConnectionLimits& limits, X509* certificate, EVP_PKEY* key)
    : GuardedServer(limits) {
    tls_ = true;
    tlsContext_.reset(SSL_CTX_new(TLS_server_method()));
    if (!tlsContext_) return;
    SSL_CTX_set_options(tlsContext_.get(),
                        SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    SSL_CTX_set_min_proto_version(tlsContext_.get(), TLS1_2_VERSION);
    if (SSL_CTX_use_certificate(tlsContext_.get(), certificate) != 1 ||
        SSL_CTX_use_PrivateKey(tlsContext_.get(), key) != 1) {
        tlsContext_.reset();
    }
}

GuardedServer::~GuardedServer() = default;

bool GuardedServer::is_valid() const {
    return !tls_ || tlsContext_ != nullptr;
}

int GuardedServer::Bind(const std::string& address, int port) {
    const int bound =
        port == 0 ? bind_to_any_port(address) : (bind_to_port(address, port) ? port : -1);
    // The library listens with a queue of five; a burst of connections
    // beyond that would wait for the peer's SYN to be sent again.
    if (bound > 0) ::listen(svr_sock_, SOMAXCONN);
    return bound;
}

bool GuardedServer::PeerClosedConnection() {
    if (tServedSocket == INVALID_SOCKET) return false;
    // A timeout of 0 makes this a glance that never waits. POLLRDHUP also fires when the peer has
    // shut down just its sending side, and that counts as closed here.
    pollfd probe{tServedSocket, POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool GuardedServer::process_and_close_socket(socket_t socket) {
    // Declared first, so the seat is given back before the socket closes.
    const std::unique_ptr<const socket_t, SocketClose> closer(&socket);
    if (svr_sock_ == INVALID_SOCKET) return false;
    std::string peer;
    int port = 0;
    ConnectionStream::Address(socket, true, peer, port);
    std::optional<PeerSeats::Seat> seat = seats_.Take(peer, socket);
    if (!seat) return false;
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return false;

    std::unique_ptr<SSL, TlsFree> ssl;
    if (tls_) {
        ssl.reset(SSL_new(tlsContext_.get()));
        if (!ssl || SSL_set_fd(ssl.get(), socket) != 1) return false;
    }
    ConnectionStream stream(
        socket, ssl.get(), *seat, svr_sock_,
        {Milliseconds(read_timeout_sec_, read_timeout_usec_),
         Milliseconds(write_timeout_sec_, write_timeout_usec_), limits_.requestDeadline},
        roundTrip_);
    if (ssl && !stream.Handshake()) return false;
    struct Served {
        explicit Served(socket_t socket) { tServedSocket = socket; }
        ~Served() { tServedSocket = INVALID_SOCKET; }
    } served_socket(socket);

    bool served = false;
    const std::chrono::seconds keepAlive(keep_alive_timeout_sec_);
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        if (!stream.AwaitRequest(keepAlive, left == keep_alive_max_count_)) break;
        bool connectionClosed = false;
        // Called once the request's head is in: it is being answered.
        const auto headIn = [&seat](httplib::Request&) { seat->Busy(); };
        served = process_request(stream, left == 1, connectionClosed, headIn);
        if (!served || connectionClosed) break;
    }
    // A close notice after a complete exchange, none after a failed one.
    if (ssl && served) SSL_shutdown(ssl.get());
    return served;
}

}  // namespace tovanu::sim
