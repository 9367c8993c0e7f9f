// RAII owner of a libcurl share handle for some kinds of data (cookies, TLS
// sessions, connections), locked so it stays safe should requests ever run
// on several threads.
#pragma once

#include <curl/curl.h>

#include <initializer_list>
#include <memory>
#include <mutex>

namespace tovanu {

class CurlShare {
public:
    explicit CurlShare(std::initializer_list<curl_lock_data> data);
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    explicit operator bool() const { return share_ != nullptr; }

    // Attaches `easy` (one share per easy handle); false when the share could
    // not be made or attached.
    bool Attach(CURL* easy);
    static bool Detach(CURL* easy);

    // The process's open connections and TLS sessions: a marketplace request
    // goes out on a connection an earlier one left open to the same host,
    // port and TLS settings, or opens one whose handshake may resume an
    // earlier session, as the operating system's HTTP stack does for every
    // program. Alive until exit.
    static CurlShare& ProcessConnections();

private:
    static void Lock(CURL*, curl_lock_data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data, void* self);

    struct Deleter {
        void operator()(CURLSH* share) const { curl_share_cleanup(share); }
    };
    std::recursive_mutex mutex_;
    std::unique_ptr<CURLSH, Deleter> share_;
};

}  // namespace tovanu
