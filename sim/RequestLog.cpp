/*
 * Keeps received requests in memory, oldest first, and hands out copies, so callers can read them
 * while other threads add more. Add returns a serial by which MarkClosedBeforeReply later finds
 * the same request. One mutex guards the list and the counter.
 */
#include "sim/RequestLog.h"

#include "data/Text.h"

namespace tovanu::sim {

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    for (const auto& [headerName, value] : headers) {
        if (text::EqualsIgnoreCase(headerName, name)) return value;
    }
    return std::nullopt;
}

std::string RecordedRequest::RawText() const {
    std::string raw = method + " " + target + " " + version + "\r\n";
    for (const auto& [name, value] : headers)
        raw += name + ": " + value + "\r\n";
    raw += "\r\n";
    raw += body;
    return raw;
}

std::size_t RequestLog::Add(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    // A capacity of 0 means no limit. At capacity 2 with serials 5 and 6 held, the next Add drops
    // 5 and stores 7.
    if (capacity_ != 0 && requests_.size() == capacity_) requests_.pop_front();
    request.serial = ++added_;
    requests_.push_back(std::move(request));
    return added_;
}

void RequestLog::MarkClosedBeforeReply(std::size_t serial) {
    std::lock_guard lock(mutex_);
    // A serial already dropped or cleared matches nothing, and the call has no effect.
    for (RecordedRequest& request : requests_) {
        if (request.serial == serial) request.closedBeforeReply = true;
    }
}

std::vector<RecordedRequest> RequestLog::All() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

std::size_t RequestLog::Count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::optional<RecordedRequest> RequestLog::Last() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) return std::nullopt;
    return requests_.back();
}

std::vector<RecordedRequest> RequestLog::ForPath(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> found;
    for (const auto& request : requests_) {
        if (request.path == path) found.push_back(request);
    }
    return found;
}

void RequestLog::Clear() {
    std::lock_guard lock(mutex_);
    // added_ keeps counting, so a serial from before the clear can't match a later request.
    requests_.clear();
}

}  // namespace tovanu::sim
