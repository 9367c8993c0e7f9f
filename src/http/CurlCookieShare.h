// RAII owner of a libcurl share handle that holds a cookie store.
//
// An easy handle attached with Attach() sends the store's cookies and keeps
// the cookies that replies set; Detach() takes it off again so a request
// runs with no stored cookies in or out. The store lives in memory for the
// lifetime of the share.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tovanu {

class CurlCookieShare {
public:
    CurlCookieShare();
    CurlCookieShare(const CurlCookieShare&) = delete;
    CurlCookieShare& operator=(const CurlCookieShare&) = delete;

    explicit operator bool() const { return share_ != nullptr; }

    bool Attach(CURL* easy);
    static bool Detach(CURL* easy);

    // Forgets every stored cookie.
    void Clear();

    // The store that InetRequest uses when the caller keeps no cookies
    // itself: one per process, alive until exit.
    static CurlCookieShare& ProcessStore();

private:
    static void Lock(CURL*, curl_lock_data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data, void* self);

    struct Deleter {
        void operator()(CURLSH* share) const { curl_share_cleanup(share); }
    };
    // The requests run on one thread, but the lock functions cost little and
    // keep the store safe should that ever change.
    std::recursive_mutex mutex_;
    std::unique_ptr<CURLSH, Deleter> share_;
};

}  // namespace tovanu
