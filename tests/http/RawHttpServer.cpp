#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "data/Text.h"

namespace tovanu::test {

namespace {

// The accept loop and the wait in ReadSome wake at least this often, so an idle thread looks at
// the stop flag again within about 50 ms.
constexpr int kPollMs = 50;

// A well-formed HTTP/1.1 reply that closes its connection says so, as servers
// do; otherwise a client may send its next request on the closing connection.
std::string AnnounceClose(const std::string& bytes) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    // Replies that are malformed, cut before the blank line or marked HTTP/1.0 pass through byte
    // for byte, because the tests script exactly those bytes.
    if (!bytes.starts_with("HTTP/1.1 ") || headEnd == std::string::npos) return bytes;
    for (const auto& line : text::Split(bytes.substr(0, headEnd), "\r\n")) {
        if (text::StartsWith(line, "Connection:", true)) return bytes;
    }
    std::string announced = bytes;
    // headEnd + 2 is just past the CRLF of the last header line and before the blank line. For
    // "HTTP/1.1 200 OK\r\n\r\n" headEnd is 15, so the new line goes in at 17.
    announced.insert(headEnd + 2, "Connection: close\r\n");
    return announced;
}

}  // namespace

// One accepted socket, plain or TLS.
class RawHttpServer::Connection {
public:
    // Takes ownership of `fd`. The server's open_ list shares the object with the worker, so the
    // descriptor stays open after the worker ends and Interrupt cannot hit a number that was given
    // to another socket.
    Connection(int fd, ssl_ctx_st* tls) : fd_(fd) {
        if (tls) {
            ssl_ = SSL_new(tls);
            SSL_set_fd(ssl_, fd_);
        }
    }
    ~Connection() {
        // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it and
        // close has to follow.
        if (ssl_) SSL_free(ssl_);
        close(fd_);
    }
    // A plain connection passes at once. With TLS, a client that rejects the certificate makes
    // this fail, and Serve then ends without recording a request.
    bool Handshake() { return !ssl_ || SSL_accept(ssl_) == 1; }
    // Wakes a blocked read or write; the worker then sees the stop flag.
    void Interrupt() { shutdown(fd_, SHUT_RDWR); }

    // Waits for data up to kPollMs: >0 bytes read, 0 nothing yet, -1 closed.
    int ReadSome(char* buffer, int size) {
        // Bytes that OpenSSL has already decrypted are not visible to poll. Without the
        // SSL_pending test, waiting on the socket could sit out the timeout although data is at
        // hand.
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            pollfd entry{fd_, POLLIN, 0};
            const int ready = poll(&entry, 1, kPollMs);
            if (ready == 0) return 0;
            if (ready < 0) return -1;
        }
        const int got = ssl_ ? SSL_read(ssl_, buffer, size)
                             : static_cast<int>(recv(fd_, buffer, static_cast<size_t>(size), 0));
        // An orderly end (0) and an error both become -1, because 0 is taken to mean that the wait
        // ran out.
        return got > 0 ? got : -1;
    }

    // A send may take only part of the data: of 10 bytes with 4 sent, the view keeps the last 6
    // for the next round. Empty input succeeds without a write, which lets a reply with no bytes
    // simply end the connection.
    bool WriteAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const int sent =
                ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                     : static_cast<int>(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Sends the TLS close notice first, while writing is still possible, and then shuts only the
    // write side. The client sees the end after the last reply byte, and the read side stays
    // usable for waitForClientToLeave.
    void CloseNicely() {
        if (ssl_) SSL_shutdown(ssl_);
        shutdown(fd_, SHUT_WR);
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
};

RawReply MakeReply(std::string_view status, const std::vector<std::string>& headers,
                   std::string_view body) {
    RawReply reply;
    reply.bytes = "HTTP/1.1 " + std::string(status) + "\r\n";
    for (const auto& line : headers)
        reply.bytes += line + "\r\n";
    // The length comes from the body, so "secret" gives 6. A Content-Length among `headers` would
    // go out as a second such line.
    reply.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    reply.bytes += body;
    return reply;
}

RawHttpServer::RawHttpServer(RawReply reply, ssl_ctx_st* tls)
    : RawHttpServer([reply](const std::string&) { return reply; }, tls) {}

RawHttpServer::RawHttpServer(Handler handler, ssl_ctx_st* tls)
    : handler_(std::move(handler)), tls_(tls) {
    signal(SIGPIPE, SIG_IGN);  // a client that leaves mid-write is not a test failure
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0, which lets the kernel choose a free one; getsockname then writes the
    // chosen number into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("RawHttpServer: cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the thread polls listener_ at once and must find it listening.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
    Stop();
}

void RawHttpServer::Stop() {
    // The exchange lets only the first call through, so the destructor does nothing after an
    // explicit Stop.
    if (stopping_.exchange(true)) return;
    // With the acceptor gone nothing adds to workers_ or open_ any more, which is why workers_ can
    // be walked below without the lock.
    if (acceptor_.joinable()) acceptor_.join();
    close(listener_);
    {
        // Interrupting comes before joining, since a worker blocked in a write would not see the
        // flag. The lock is released before the joins because a worker may need it to record a
        // request.
        std::lock_guard lock(mutex_);
        for (auto& connection : open_)
            connection->Interrupt();
    }
    for (auto& worker : workers_)
        worker.join();
}

std::string RawHttpServer::Url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

std::vector<std::string> RawHttpServer::Requests() const {
    // Returns a copy made under the lock, as workers may append while the caller reads.
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string RawHttpServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
}

void RawHttpServer::AcceptLoop() {
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, kPollMs) <= 0) continue;
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        // Scripted replies go out in several writes: none waits for an ACK.
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ++connections_;
        auto connection = std::make_shared<Connection>(fd, tls_);
        std::lock_guard lock(mutex_);
        open_.push_back(connection);
        workers_.emplace_back([this, connection] { Serve(connection); });
    }
}

void RawHttpServer::Serve(std::shared_ptr<Connection> connection) {
    if (!connection->Handshake()) return;
    // Outlives single requests: bytes that arrive behind one request stay here and start the next.
    std::string pending;
    char buffer[16384];
    // Reads one whole request (head and Content-Length body) off `pending`.
    const auto readRequest = [&]() -> std::optional<std::string> {
        for (;;) {
            const std::size_t headEnd = pending.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::size_t bodyLength = 0;
                const std::string head = pending.substr(0, headEnd);
                for (const auto& line : text::Split(head, "\r\n")) {
                    if (text::StartsWith(line, "Content-Length:", true)) {
                        // 15 is the length of "Content-Length:", and stoul skips the space after
                        // it. A request without the line keeps a body length of 0.
                        bodyLength = std::stoul(line.substr(15));
                    }
                }
                // The 4 is the blank-line separator. With headEnd 40 and a body of 3 the request
                // is complete at 47 bytes; until then the loop reads on.
                const std::size_t total = headEnd + 4 + bodyLength;
                if (pending.size() >= total) {
                    std::string request = pending.substr(0, total);
                    pending.erase(0, total);
                    return request;
                }
            }
            if (stopping_) return std::nullopt;
            const int got = connection->ReadSome(buffer, sizeof buffer);
            if (got < 0) return std::nullopt;
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    };
    const auto waitForClientToLeave = [&] {
        // Reads and drops input until the client closes or the server stops, which keeps the
        // connection open from this side.
        while (!stopping_ && connection->ReadSome(buffer, sizeof buffer) >= 0) {
        }
    };

    while (!stopping_) {
        const std::optional<std::string> request = readRequest();
        if (!request) return;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        // Called without the lock, so a handler may query the server. Workers of different
        // connections can be in it at the same time, so state it shares must be thread-safe.
        const RawReply reply = handler_(*request);
        // Sleeps in steps of 10 ms so that Stop is not held up by a long delay. A delay of 25 ms
        // takes three steps, about 30 ms.
        for (auto waited = std::chrono::milliseconds(0); waited < reply.delay && !stopping_;
             waited += std::chrono::milliseconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Only kSend with `close` off leaves the switch by break and serves another request; the
        // other paths return and end the worker.
        switch (reply.mode) {
            case RawReply::Mode::kNeverAnswer:
                waitForClientToLeave();
                return;
            case RawReply::Mode::kEndlessHeaders: {
                if (!connection->WriteAll("HTTP/1.1 200 OK\r\n")) return;
                const std::string filler(100, 'a');
                for (int n = 0; !stopping_; ++n) {
                    if (!connection->WriteAll("X-Filler-" + std::to_string(n) + ": " + filler +
                                              "\r\n")) {
                        return;
                    }
                }
                return;
            }
            case RawReply::Mode::kEndlessBody: {
                if (!connection->WriteAll("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
                const std::string chunk(64 * 1024, 'b');
                while (!stopping_ && connection->WriteAll(chunk)) {
                }
                return;
            }
            case RawReply::Mode::kTrickle: {
                // Promises 100000 bytes and then sends single ones. The delay has already run once
                // before this head.
                if (!connection->WriteAll("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) {
                    return;
                }
                while (!stopping_ && connection->WriteAll("t")) {
                    for (auto waited = std::chrono::milliseconds(0);
                         waited < reply.delay && !stopping_;
                         waited += std::chrono::milliseconds(10)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
                return;
            }
            case RawReply::Mode::kSend:
                // With `close` off the bytes go out unchanged, so the client may keep the
                // connection for its next request.
                if (!connection->WriteAll(reply.close ? AnnounceClose(reply.bytes) : reply.bytes))
                    return;
                if (reply.close) {
                    connection->CloseNicely();
                    waitForClientToLeave();
                    return;
                }
                break;
        }
    }
}

ParsedRequest ParseRequest(const std::string& raw) {
    ParsedRequest parsed;
    // Without a blank line the whole text counts as head and the body stays empty, so the "" of a
    // server that got no request can be passed in.
    const std::size_t headEnd = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, headEnd);
    if (headEnd != std::string::npos) parsed.body = raw.substr(headEnd + 4);
    auto lines = text::Split(head, "\r\n");
    if (!lines.empty()) {
        parsed.requestLine = lines.front();
        parsed.headers.assign(lines.begin() + 1, lines.end());
    }
    return parsed;
}

// Keeps the order and spelling of the remaining lines, so tests can compare the result with an
// exact list.
std::vector<std::string> OwnHeaderLines(const std::string& raw) {
    std::vector<std::string> own;
    for (const auto& line : ParseRequest(raw).headers) {
        if (text::StartsWith(line, "Host:", true) ||
            text::StartsWith(line, "Content-Length:", true) ||
            text::StartsWith(line, "Proxy-Connection:", true)) {
            continue;
        }
        own.push_back(line);
    }
    return own;
}

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 picks the number, and closing releases it. The socket never listens, so a
    // connection to the port is refused unless another program takes it meanwhile.
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace tovanu::test
