/*
 * Sets up a libcurl share that carries TLS sessions and attaches easy handles to it. Any failure
 * in the constructor leaves share_ null, which Attach tests before it touches the handle.
 */
#include "http/CurlTlsSessionShare.h"

#include "http/CurlEasy.h"

namespace tovanu {

CurlTlsSessionShare::CurlTlsSessionShare() {
    if (!CurlIsUsable()) return;
    share_.reset(curl_share_init());
    if (!share_) return;
    // The chain stops at the first failure, and the lock callbacks and their user data are in
    // place before sessions are shared.
    const bool ok =
        curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CurlTlsSessionShare::Lock) ==
            CURLSHE_OK &&
        curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CurlTlsSessionShare::Unlock) ==
            CURLSHE_OK &&
        curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!ok) share_.reset();
}

bool CurlTlsSessionShare::Attach(CURL* easy) {
    return share_ && easy && curl_easy_setopt(easy, CURLOPT_SHARE, share_.get()) == CURLE_OK;
}

CurlTlsSessionShare& CurlTlsSessionShare::Process() {
    // Never destroyed: a request may still run from another static's destructor.
    static CurlTlsSessionShare* share = new CurlTlsSessionShare();
    return *share;
}

// The kind of data is ignored, as one mutex guards the whole share.
void CurlTlsSessionShare::Lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<CurlTlsSessionShare*>(self)->mutex_.lock();
}

void CurlTlsSessionShare::Unlock(CURL*, curl_lock_data, void* self) {
    static_cast<CurlTlsSessionShare*>(self)->mutex_.unlock();
}

}  // namespace tovanu
