// One connection to a simulated server as the HTTP library reads and writes
// it, over plain TCP or TLS, with a deadline for each request to arrive:
// besides the idle time allowed per read, a request that trickles in
// (a byte now and then, which resets any per-read timeout) fails once its
// time is up, and no reply goes out after it. The socket is non-blocking; every wait also ends when
// the server stops listening.
//
// With a round trip set, the connection behaves as one to a site that far
// away: bytes from the peer are read one round trip after they arrived, and
// the first ones no earlier than a round trip after the connection opened
// (the TCP handshake's), while replies go out at once. For the peer that
// is the same as half the round trip each way: connecting, each TLS
// handshake flight and each request with its reply cost what they cost
// over that distance, and a kept connection saves its handshakes.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "sim/PeerSeats.h"

namespace tovanu::sim {

class ConnectionStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    struct Timeouts {
        std::chrono::milliseconds read, write, request;
    };

    // `ssl` null: plain TCP. `listener` is the server's listening socket,
    // INVALID_SOCKET once it stops. The first request's time starts now.
    ConnectionStream(socket_t socket, SSL* ssl, PeerSeats::Seat& seat,
                     const std::atomic<socket_t>& listener, Timeouts timeouts,
                     std::chrono::milliseconds roundTrip = std::chrono::milliseconds(0));

    // The TLS handshake, within the first request's time.
    bool Handshake();
    // Waits up to `idle` for a request's first bytes; false when none came.
    // The first request's time runs since the start; a later one's starts
    // when its bytes are there.
    bool AwaitRequest(std::chrono::milliseconds idle, bool first);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    using httplib::Stream::write;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

    // The numeric address and port of one end of `socket`.
    static void Address(socket_t socket, bool remote, std::string& ip, int& port);

private:
    // Until `events` are possible on the socket, but not past `until`.
    bool WaitFor(short events, Clock::time_point until) const;
    // Until data can be read, within the per-read and the request's time.
    bool WaitToRead(short events) const;
    // Before each read from the socket: holds bytes waiting there until a
    // round trip after they arrived; false when the server stopped meanwhile.
    bool HoldArrivedBytes();
    // After each read from the socket: once it holds nothing more, the next
    // bytes are timed from their own arrival.
    void NoteRead();
    bool SocketReadable() const;

    const socket_t socket_;
    SSL* const ssl_;
    PeerSeats::Seat& seat_;
    const std::atomic<socket_t>& listener_;
    const Timeouts timeouts_;
    Clock::time_point deadline_;
    // A request outlived its deadline: nothing more goes out on the connection.
    mutable bool expired_ = false;
    const std::chrono::milliseconds roundTrip_;
    const Clock::time_point opened_;
    // When the bytes now waiting in the socket may be read; unset while
    // none are known to wait.
    std::optional<Clock::time_point> readableAt_;
};

}  // namespace tovanu::sim
