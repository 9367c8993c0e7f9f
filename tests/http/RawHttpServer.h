// A tiny HTTP server on loopback for the wire tests.
//
// Every request is recorded byte for byte (head and body) before a handler
// picks the scripted raw reply. Replies can also stall for ever, stream an
// endless header block, or cut the connection after their bytes, so the
// faults of real servers can be played back. With a TlsIdentity the server
// speaks TLS.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace tovanu::test {

struct RawReply {
    enum class Mode {
        kSend,            // send `bytes`
        kNeverAnswer,     // read the request, then say nothing until the client leaves
        kEndlessHeaders,  // a status line, then header lines until the client leaves
        kEndlessBody,  // a header block without a length, then body bytes until the client leaves
        kTrickle,      // a header block, then one body byte every `delay` until the client leaves
    };
    Mode mode = Mode::kSend;
    std::string bytes;
    // Close the connection after the reply (otherwise wait for another
    // request); a well-formed HTTP/1.1 reply then gets a "Connection: close"
    // line unless it has a Connection line.
    bool close = true;
    // Wait this long before replying.
    std::chrono::milliseconds delay{0};

    static RawReply NeverAnswer() { return {Mode::kNeverAnswer, {}, true, {}}; }
    static RawReply EndlessHeaders() { return {Mode::kEndlessHeaders, {}, true, {}}; }
    static RawReply EndlessBody() { return {Mode::kEndlessBody, {}, true, {}}; }
    static RawReply Trickle(std::chrono::milliseconds every) {
        return {Mode::kTrickle, {}, true, every};
    }
};

// "HTTP/1.1 <status>" with the header lines (each without CRLF), a
// Content-Length line and the body.
RawReply MakeReply(std::string_view status, const std::vector<std::string>& headers = {},
                   std::string_view body = "");

class RawHttpServer {
public:
    using Handler = std::function<RawReply(const std::string& request)>;

    // Listens on 127.0.0.1 at a free port; with `tls`, a server SSL_CTX.
    explicit RawHttpServer(Handler handler, ssl_ctx_st* tls = nullptr);
    // Answers every request with the same reply.
    explicit RawHttpServer(RawReply reply, ssl_ctx_st* tls = nullptr);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (https:// with TLS).
    std::string Url(std::string_view path = "/") const;

    std::vector<std::string> Requests() const;
    // The last request, or "" when none came.
    std::string LastRequest() const;
    int ConnectionCount() const { return connections_; }

    void Stop();

private:
    class Connection;
    void AcceptLoop();
    void Serve(std::shared_ptr<Connection> connection);

    Handler handler_;
    ssl_ctx_st* tls_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::shared_ptr<Connection>> open_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// Splits a recorded request into its request line, header lines (without
// CRLF) and body.
struct ParsedRequest {
    std::string requestLine;
    std::vector<std::string> headers;
    std::string body;
};
ParsedRequest ParseRequest(const std::string& raw);

// The header lines of `raw` without the ones the HTTP stack adds by itself
// (Host, Content-Length, Proxy-Connection).
std::vector<std::string> OwnHeaderLines(const std::string& raw);

// A loopback port that was free a moment ago (for programs that need a port
// number up front).
int FreeLoopbackPort();

}  // namespace tovanu::test
