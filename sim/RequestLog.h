// The record of every request a simulated server received, for tests and
// benchmarks to read. Safe to use from the server threads and the test thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovanu::sim {

struct RecordedRequest {
    std::string server;  // which simulated server got it: "member"
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // target without the query
    std::string version;
    // Header lines as received (names in the sender's spelling); the HTTP
    // library keeps them sorted by name, not in wire order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Time the server spent on the request after its body had arrived.
    std::chrono::nanoseconds handlingTime{0};
    // The client closed the connection while the reply was held back: it
    // never got one.
    bool closedBeforeReply = false;
    // Number of the request in its log, from 1.
    std::size_t serial = 0;

    // Value of the first header of that name (ASCII case folded), or nullopt.
    std::optional<std::string> Header(std::string_view name) const;
    // The request rebuilt as text: request line, header lines, empty line, body.
    std::string RawText() const;
};

class RequestLog {
public:
    // Keeps the newest `capacity` requests; 0 keeps all.
    explicit RequestLog(std::size_t capacity = 0) : capacity_(capacity) {}

    // Adds the request and returns its serial number.
    std::size_t Add(RecordedRequest request);
    // Marks the request of that serial number closedBeforeReply.
    void MarkClosedBeforeReply(std::size_t serial);
    std::vector<RecordedRequest> All() const;
    std::size_t Count() const;
    // The newest request, or nullopt when none arrived yet.
    std::optional<RecordedRequest> Last() const;
    // Requests whose path is `path`, oldest first.
    std::vector<RecordedRequest> ForPath(std::string_view path) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::deque<RecordedRequest> requests_;
    std::size_t added_ = 0;
};

}  // namespace tovanu::sim
