/*
 * Answers HTTP requests over plain IPv4 with whatever the handler returns, one request per
 * connection. Start binds a port picked by the system and launches a single thread, which accepts
 * a connection, reads the request head, calls the handler and sends the reply before it takes the
 * next. A slow peer or handler therefore holds up the others. Stop raises stopping_, which both
 * the accept loop and the head reading look at, then joins the thread and closes the listener.
 */
#include "sim/ExportServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "data/Text.h"

namespace tovanu::sim {

namespace {

// Tested before each read of up to 4096 bytes, so a head can end up slightly larger than this.
constexpr std::size_t kMaxRequestHead = 64 * 1024;

const char* StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Error";
    }
}

// The value of header `name` in a request head, "" when absent.
std::string HeaderValue(const std::string& head, std::string_view name) {
    // Splitting includes the request line; a colon in it does no harm unless the text before it
    // equals the name. The first matching header wins.
    for (const std::string& line : text::Split(head, "\r\n")) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (!text::EqualsIgnoreCase(std::string_view(line).substr(0, colon), name)) continue;
        return std::string(text::Trim(std::string_view(line).substr(colon + 1)));
    }
    return {};
}

void SendAll(int connection, const std::string& bytes) {
    // send may take only part of the bytes, so the loop continues from the count sent so far. On
    // an error the rest of the reply is dropped.
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

ExportServer::ExportServer(Handler handler, std::chrono::milliseconds requestDeadline)
    : handler_(std::move(handler)), requestDeadline_(requestDeadline) {}

ExportServer::~ExportServer() {
    Stop();
}

bool ExportServer::Start(const std::string& address) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = 0;
    // inet_pton accepts only a dotted numeric address, so a host name such as "localhost" makes
    // Start fail.
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listener_, 16) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    // Port 0 was bound, so the real number is known only by asking the socket afterwards.
    socklen_t length = sizeof where;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
    // Cleared before the thread starts; after an earlier Stop, Serve would otherwise return at
    // once.
    stopping_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void ExportServer::Stop() {
    stopping_ = true;
    // Joined before the listener is closed, so Serve never polls a descriptor that is closed or
    // already reused. A repeated Stop, or one after a failed Start, finds nothing to join or
    // close.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

void ExportServer::Serve() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stopping_ when no connection comes in.
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Answer(connection);
        ::close(connection);
    }
}

void ExportServer::Answer(int connection) {
    std::string head;
    char buffer[4096];
    // A head that trickles in would reset a timeout per read; this one holds.
    const auto deadline = std::chrono::steady_clock::now() + requestDeadline_;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd ready{connection, POLLIN, 0};
        // Two limits apply: with a 10 s deadline, a peer silent for 2 s is dropped, and one that
        // keeps sending is dropped after 10 s.
        const auto wait = std::min(left, std::chrono::milliseconds(2000));
        if (stopping_ || ::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const std::vector<std::string> parts = text::Split(requestLine, " ");
    if (parts.size() < 2) return;
    SiteRequest request;
    request.method = parts[0];
    // "GET /a?x=1 HTTP/1.1" gives the path "/a", so the handler never sees the query. Without a
    // "?" the whole target is kept.
    request.path = parts[1].substr(0, parts[1].find('?'));
    request.cookieHeader = HeaderValue(head, "Cookie");
    request.accept = HeaderValue(head, "Accept");
    const SiteReply reply = handler_(request);

    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + StatusText(reply.status) +
                      "\r\nServer: nginx\r\nContent-Type: " + reply.contentType +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    // A HEAD reply still states the Content-Length of the body it leaves out.
    if (request.method != "HEAD") out += reply.body;
    SendAll(connection, out);
}

}  // namespace tovanu::sim
