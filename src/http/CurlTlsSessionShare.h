// RAII owner of the process's libcurl share handle for TLS sessions.
//
// Each marketplace request opens a connection of its own; attached to this
// share, its handshake can resume the session an earlier request with the
// same host, port and TLS settings agreed, as the operating system's TLS
// layer does for every program. Certificates are still checked on every
// full handshake; libcurl keys the sessions by host name and settings.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tovanu {

class CurlTlsSessionShare {
public:
    CurlTlsSessionShare();
    CurlTlsSessionShare(const CurlTlsSessionShare&) = delete;
    CurlTlsSessionShare& operator=(const CurlTlsSessionShare&) = delete;

    explicit operator bool() const { return share_ != nullptr; }

    // False when the share could not be made or attached: the request then
    // runs with a full handshake, as without it.
    bool Attach(CURL* easy);

    // One per process, alive until exit.
    static CurlTlsSessionShare& Process();

private:
    static void Lock(CURL*, curl_lock_data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data, void* self);

    struct Deleter {
        void operator()(CURLSH* share) const { curl_share_cleanup(share); }
    };
    std::mutex mutex_;
    std::unique_ptr<CURLSH, Deleter> share_;
};

}  // namespace tovanu
