/*
 * Builds a request's record in memory, then writes and flushes it under the mutex, so records from
 * several threads do not mix.
 */
#include "sim/RequestLogFile.h"

namespace tovanu::sim {

RequestLogFile::RequestLogFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}

bool RequestLogFile::Append(const RecordedRequest& request) {
    std::string record = request.server + ' ' + request.method + ' ' + request.target + '\n';
    for (const auto& [name, value] : request.headers)
        record += name + ": " + value + '\n';
    // The length counts bytes, so a body with line breaks can be read back: "a=1" becomes 3, then
    // a=1.
    record += '\n' + std::to_string(request.body.size()) + '\n' + request.body + '\n';
    std::lock_guard lock(mutex_);
    if (!file_) return false;
    // Straight to the system: a killed process loses nothing written here.
    return std::fwrite(record.data(), 1, record.size(), file_.get()) == record.size() &&
           std::fflush(file_.get()) == 0;
}

}  // namespace tovanu::sim
