#include "http/CurlCookieShare.h"

#include "http/CurlEasy.h"

namespace tovanu {

bool CurlCookieShare::Attach(CURL* easy) {
    // The empty file name switches the cookie engine on without reading a file.
    return share_.Attach(easy) && curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") == CURLE_OK;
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

}  // namespace tovanu
