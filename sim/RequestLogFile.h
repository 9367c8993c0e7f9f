// The simulator's request log on disk, written as the requests arrive, so a
// simulator that is killed leaves the requests it got. Each request is one
// record: a line "server method target", the header lines, an empty line, a
// line with the body's length, the body and a line break.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "sim/RequestLog.h"

namespace tovanu::sim {

class RequestLogFile {
public:
    // Creates or empties the file at `path`; Open() tells whether it could.
    explicit RequestLogFile(const std::string& path);

    bool Open() const { return file_ != nullptr; }
    // Appends the record and flushes it to the file; false when the write
    // failed. Safe to call from several server threads.
    bool Append(const RecordedRequest& request);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::mutex mutex_;
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace tovanu::sim
