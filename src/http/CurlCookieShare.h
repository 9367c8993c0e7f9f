// A libcurl share handle that holds a cookie store.
//
// An easy handle attached with Attach() sends the store's cookies and keeps
// the cookies that replies set; Detach() takes it off again so a request
// runs with no stored cookies in or out. The store lives in memory for the
// lifetime of the share.
#pragma once

#include <curl/curl.h>

#include "http/CurlShare.h"

namespace tovanu {

class CurlCookieShare {
public:
    CurlCookieShare() = default;
    CurlCookieShare(const CurlCookieShare&) = delete;
    CurlCookieShare& operator=(const CurlCookieShare&) = delete;

    explicit operator bool() const { return static_cast<bool>(share_); }

    bool Attach(CURL* easy);
    static bool Detach(CURL* easy) { return CurlShare::Detach(easy); }

    // Forgets every stored cookie.
    void Clear();

    // The store that InetRequest uses when the caller keeps no cookies
    // itself: one per process, alive until exit.
    static CurlCookieShare& ProcessStore();

private:
    CurlShare share_{CURL_LOCK_DATA_COOKIE};
};

}  // namespace tovanu
