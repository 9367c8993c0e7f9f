// A loopback connection to a simulated server that sends raw bytes, for
// peers that misbehave in ways no HTTP client library would.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tovanu::sim {

class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }
    int Socket() const { return fd_; }
    // False once the server stopped reading.
    bool Send(const std::string& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Everything until the server closes the connection.
    std::string ReadAll() {
        std::string reply;
        char buffer[4096];
        for (ssize_t got; (got = recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(got));
        return reply;
    }
    // The same when the server closes the connection within `wait`;
    // nullopt when it is still open then.
    std::optional<std::string> ReadAllWithin(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        std::string reply;
        char buffer[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return reply;
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace tovanu::sim
