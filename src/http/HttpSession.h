// A request object that a caller keeps across calls of WinHttpObjectRequest.
//
// It keeps its connections open for reuse, a cookie store of its own (used
// by calls that do not send cookies of the caller's) and its timeouts. One
// session runs one request at a time; a call made on it while it is busy
// (from the waiting hook) fails like an unreachable server.
#pragma once

#include <chrono>

#include "http/CurlCookieShare.h"
#include "http/CurlEasy.h"

namespace tovanu {

class HttpSession {
public:
    struct Timeouts {
        // The request object's own defaults: 60 s to connect, 30 s for a
        // reply that stalls.
        std::chrono::milliseconds connect{60000};
        std::chrono::seconds stalled{30};
    };

    HttpSession() = default;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // False when the underlying handles could not be created.
    explicit operator bool() const {
        return static_cast<bool>(easy_) && static_cast<bool>(cookies_);
    }

    CurlEasy& Easy() { return easy_; }
    CurlCookieShare& Cookies() { return cookies_; }
    Timeouts& CurrentTimeouts() { return timeouts_; }

private:
    // The share outlives the easy handle attached to it: members end in
    // reverse order, and a share still in use cannot be cleaned up.
    CurlCookieShare cookies_;
    CurlEasy easy_;
    Timeouts timeouts_;
};

}  // namespace tovanu
