/*
 * Creates a libcurl share for the kinds of data the caller lists and ties easy handles to it.
 * libcurl calls back into Lock and Unlock with the object's address, and both work on one
 * recursive mutex.
 */
#include "http/CurlShare.h"

#include "http/CurlEasy.h"

namespace tovanu {

CurlShare::CurlShare(std::initializer_list<curl_lock_data> data) {
    if (!CurlIsUsable()) return;
    share_.reset(curl_share_init());
    if (!share_) return;
    bool ok =
        curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CurlShare::Lock) == CURLSHE_OK &&
        curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock) == CURLSHE_OK &&
        curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK;
    for (const curl_lock_data kind : data)
        ok = ok && curl_share_setopt(share_.get(), CURLSHOPT_SHARE, kind) == CURLSHE_OK;
    // A share that is only partly set up is dropped, so Attach reports false instead of sharing
    // without locks.
    if (!ok) share_.reset();
}

bool CurlShare::Attach(CURL* easy) {
    return share_ && easy && curl_easy_setopt(easy, CURLOPT_SHARE, share_.get()) == CURLE_OK;
}

bool CurlShare::Detach(CURL* easy) {
    return easy && curl_easy_setopt(easy, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr)) == CURLE_OK;
}

CurlShare& CurlShare::ProcessConnections() {
    // Never destroyed: a request may still run from another static's destructor.
    static CurlShare* share = new CurlShare({CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT});
    return *share;
}

// Every kind of data maps to the same mutex. Being recursive, it lets a thread that holds it for
// one kind lock it again for another.
void CurlShare::Lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
    static_cast<CurlShare*>(self)->mutex_.lock();
}

void CurlShare::Unlock(CURL*, curl_lock_data, void* self) {
    static_cast<CurlShare*>(self)->mutex_.unlock();
}

}  // namespace tovanu
