#include "http/CurlCookieShare.h"

#include "http/CurlEasy.h"

namespace tovanu {

CurlCookieShare::CurlCookieShare() {
    if (!CurlIsUsable()) return;
    share_.reset(curl_share_init());
    if (!share_) return;
    const bool ok =
        curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CurlCookieShare::Lock) == CURLSHE_OK &&
        curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CurlCookieShare::Unlock) ==
            CURLSHE_OK &&
        curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK;
    if (!ok) share_.reset();
}

bool CurlCookieShare::Attach(CURL* easy) {
    if (!share_ || !easy) return false;
    // The empty file name switches the cookie engine on without reading a file.
    return curl_easy_setopt(easy, CURLOPT_SHARE, share_.get()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") == CURLE_OK;
}

bool CurlCookieShare::Detach(CURL* easy) {
    return easy && curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr)) == CURLE_OK;
}

void CurlCookieShare::Clear() {
    CurlEasy easy;
    if (easy && Attach(easy.get())) easy.Set(CURLOPT_COOKIELIST, "ALL");
}

CurlCookieShare& CurlCookieShare::ProcessStore() {
    // Never destroyed: a request may still run from another static's destructor.
    static CurlCookieShare* store = new CurlCookieShare();
    return *store;
}

void CurlCookieShare::Lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<CurlCookieShare*>(self)->mutex_.lock();
}

void CurlCookieShare::Unlock(CURL*, curl_lock_data, void* self) {
    static_cast<CurlCookieShare*>(self)->mutex_.unlock();
}

}  // namespace tovanu
