#include "sim/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

namespace tovanu::sim {

namespace {
// How often a wait looks whether the server still listens.
constexpr std::chrono::milliseconds kStopCheck{100};

// OpenSSL takes lengths as int. A larger buffer is cut to INT_MAX, which is harmless because read
// and write may transfer less than asked.
int Clamp(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}
}  // namespace

ConnectionStream::ConnectionStream(socket_t socket, SSL* ssl, PeerSeats::Seat& seat,
                                   const std::atomic<socket_t>& listener, Timeouts timeouts,
                                   std::chrono::milliseconds roundTrip)
    : socket_(socket),
      ssl_(ssl),
      seat_(seat),
      listener_(listener),
      timeouts_(timeouts),
      deadline_(Clock::now() + timeouts.request),
      roundTrip_(roundTrip),
      opened_(Clock::now()) {}

bool ConnectionStream::Handshake() {
    for (;;) {
        if (!HoldArrivedBytes()) return false;
        const int done = SSL_accept(ssl_);
        NoteRead();
        if (done == 1) return true;
        const int error = SSL_get_error(ssl_, done);
        if (error == SSL_ERROR_WANT_READ) {
            if (!WaitToRead(POLLIN)) return false;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!WaitToRead(POLLOUT)) return false;
        } else {
            return false;
        }
    }
}

bool ConnectionStream::AwaitRequest(std::chrono::milliseconds idle, bool first) {
    const auto now = Clock::now();
    if (!first) seat_.Waiting();
    // Bytes that OpenSSL has already decrypted no longer show on the socket, so poll could wait
    // for them in vain.
    if (ssl_ == nullptr || SSL_pending(ssl_) == 0) {
        // The first request gets the shorter of two limits: with 3 s left to its deadline and 5 s
        // of idle time, the wait ends after 3 s.
        const auto until = first ? std::min(deadline_, now + idle) : now + idle;
        if (!WaitFor(POLLIN, until)) return false;
    }
    // Set only after the wait, so idle time between requests does not count against the next one.
    if (!first) deadline_ = Clock::now() + timeouts_.request;
    return true;
}

bool ConnectionStream::is_readable() const {
    return (ssl_ != nullptr && SSL_pending(ssl_) > 0) || WaitToRead(POLLIN);
}

bool ConnectionStream::is_writable() const {
    return !expired_ && WaitFor(POLLOUT, Clock::now() + timeouts_.write);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    for (;;) {
        short wanted = POLLIN;
        if (ssl_ != nullptr) {
            if (SSL_pending(ssl_) == 0 && !HoldArrivedBytes()) return -1;
            const int got = SSL_read(ssl_, ptr, Clamp(size));
            NoteRead();
            if (got > 0) return got;
            const int error = SSL_get_error(ssl_, got);
            if (error == SSL_ERROR_ZERO_RETURN) return 0;
            if (error == SSL_ERROR_WANT_WRITE) {
                wanted = POLLOUT;
            } else if (error != SSL_ERROR_WANT_READ) {
                return -1;
            }
        } else {
            if (!HoldArrivedBytes()) return -1;
            const ssize_t got = ::recv(socket_, ptr, size, MSG_DONTWAIT);
            NoteRead();
            if (got >= 0) return got;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
        if (!WaitToRead(wanted)) return -1;
    }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    // Without this check, the library's error reply to a request that came too late would still go
    // out.
    if (expired_) return -1;
    seat_.Busy();
    // Fixed once per call, so the retries below share one time limit instead of each starting a
    // new one.
    const auto until = Clock::now() + timeouts_.write;
    for (;;) {
        short wanted = POLLOUT;
        if (ssl_ != nullptr) {
            const int put = SSL_write(ssl_, ptr, Clamp(size));
            if (put > 0) return put;
            const int error = SSL_get_error(ssl_, put);
            if (error == SSL_ERROR_WANT_READ) {
                wanted = POLLIN;
            } else if (error != SSL_ERROR_WANT_WRITE) {
                return -1;
            }
        } else {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would by default end the process.
            const ssize_t put = ::send(socket_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put >= 0) return put;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
        if (!WaitFor(wanted, until)) return -1;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    Address(socket_, true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    Address(socket_, false, ip, port);
}

void ConnectionStream::Address(socket_t socket, bool remote, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    // When the lookup fails, ip and port keep the values the caller passed in.
    if ((remote ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length)) != 0) {
        return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

bool ConnectionStream::WaitFor(short events, Clock::time_point until) const {
    for (;;) {
        // Looked at before every poll, and a poll lasts at most kStopCheck, so a stopped server
        // ends even a long wait within about 100 ms.
        if (listener_.load() == INVALID_SOCKET) return false;
        // Rounding down would turn the last 0.4 ms into 0 and give up before `until`; rounding up
        // polls for 1 ms instead.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{socket_, events, 0};
        const int got = ::poll(&ready, 1, static_cast<int>(std::min(left, kStopCheck).count()));
        // Hang-ups and errors count as ready: the next read or write tells.
        if (got > 0) return true;
        if (got < 0 && errno != EINTR) return false;
    }
}

bool ConnectionStream::WaitToRead(short events) const {
    if (expired_) return false;
    const auto now = Clock::now();
    if (WaitFor(events, std::min(deadline_, now + timeouts_.read))) return true;
    // A wait can also fail through the per-read limit or a stopped server. Only a passed deadline
    // marks the connection expired: with 5 s per read and 2 s left, the wait ends after 2 s and
    // sets it.
    expired_ = Clock::now() >= deadline_;
    return false;
}

bool ConnectionStream::SocketReadable() const {
    pollfd probe{socket_, POLLIN, 0};
    return ::poll(&probe, 1, 0) > 0;
}

bool ConnectionStream::HoldArrivedBytes() {
    if (roundTrip_.count() <= 0) return true;
    if (!readableAt_) {
        // Nothing there yet: the read finds none and waits, then comes back.
        if (!SocketReadable()) return true;
        // The first bytes could only have left once the TCP handshake's
        // round trip was over.
        readableAt_ = std::max(Clock::now(), opened_ + roundTrip_) + roundTrip_;
    }
    for (;;) {
        if (listener_.load() == INVALID_SOCKET) return false;
        const auto left = *readableAt_ - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, kStopCheck));
    }
}

void ConnectionStream::NoteRead() {
    if (readableAt_ && !SocketReadable()) readableAt_.reset();
}

}  // namespace tovanu::sim
