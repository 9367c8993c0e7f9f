#include "http/CurlEasy.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "data/CancelToken.h"
#include "data/Events.h"
#include "data/NetworkWait.h"
#include "http/TransportSettings.h"
#include "http/TrustStore.h"

namespace tovanu {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(30);

bool GlobalInit() {
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        bool http = false, https = false;
        for (const char* const* protocol = info ? info->protocols : nullptr; protocol && *protocol;
             ++protocol) {
            http = http || std::strcmp(*protocol, "http") == 0;
            https = https || std::strcmp(*protocol, "https") == 0;
        }
        usable = http && https;
    });
    return usable;
}

// Ends the transfer (a non-zero return) once the running work was stopped.
int AbortWhenStopped(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return CancelToken::CurrentCancelled() ? 1 : 0;
}

}  // namespace

bool CurlIsUsable() {
    return GlobalInit();
}

CurlEasy::CurlEasy() {
    if (GlobalInit()) easy_.reset(curl_easy_init());
}

bool CurlEasy::ResetToDefaults() {
    if (!easy_) return false;
    curl_easy_reset(easy_.get());
    bool ok = Set(CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
              Set(CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              Set(CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              // An empty proxy also keeps http_proxy and friends from the environment out.
              Set(CURLOPT_PROXY, "") == CURLE_OK &&
              Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
              Set(CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
              // A host text such as "name@host" never turns into credentials.
              Set(CURLOPT_DISALLOW_USERNAME_IN_URL, 1L) == CURLE_OK &&
              Set(CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              Set(CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              // libcurl would keep the first store it saw on the multi
              // handle for a day; the trust store below is the one to use.
              Set(CURLOPT_CA_CACHE_TIMEOUT, 0L) == CURLE_OK &&
              Set(CURLOPT_XFERINFOFUNCTION, &AbortWhenStopped) == CURLE_OK &&
              Set(CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    // The process's trusted certificates, loaded once; libcurl's own loading
    // of the files only when that store cannot be had.
    trust_ = TrustStore::Current();
    if (ok && !TrustStore::Apply(*this, trust_)) {
        trust_.reset();
        const std::string caFile = TransportSettings::CaFile();
        if (!caFile.empty()) ok = Set(CURLOPT_CAINFO, caFile.c_str()) == CURLE_OK;
    }
    connectTo_.reset();
    for (const TransportSettings::ConnectTo& mapping : TransportSettings::ConnectToList()) {
        const std::string entry = mapping.host + ":" + std::to_string(mapping.port) + ":" +
                                  mapping.toAddress + ":" + std::to_string(mapping.toPort);
        curl_slist* list = curl_slist_append(connectTo_.get(), entry.c_str());
        if (list == nullptr) return false;
        connectTo_.release();
        connectTo_.reset(list);
    }
    if (ok && connectTo_) ok = Set(CURLOPT_CONNECT_TO, connectTo_.get()) == CURLE_OK;
    return ok;
}

bool CurlEasy::SetMethod(std::string_view name, const std::string* body) {
    // Clear what an earlier transfer on this handle may have set.
    if (Set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr)) != CURLE_OK ||
        Set(CURLOPT_NOBODY, 0L) != CURLE_OK) {
        return false;
    }
    if (name == "HEAD") return Set(CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (name == "GET" && !body) return Set(CURLOPT_HTTPGET, 1L) == CURLE_OK;
    static const std::string kNoBody;
    const std::string& sent = body ? *body : kNoBody;
    // POST is set by libcurl's own switch so that a 301/302/303 turns it into a GET.
    const std::string method(name);
    return Set(CURLOPT_POST, 1L) == CURLE_OK &&
           Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.size())) == CURLE_OK &&
           Set(CURLOPT_POSTFIELDS, sent.data()) == CURLE_OK &&
           (name == "POST" || Set(CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK);
}

// Called before each request goes out: a redirect moves on to the next
// hop, while a second send within one hop is libcurl's retry.
int CurlEasy::BeforeSend(void* self, char*, char*, int, int) {
    auto& easy = *static_cast<CurlEasy*>(self);
    long hop = 0;
    char* method = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_COUNT, &hop);
    curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_METHOD, &method);
    const bool resend = easy.sends_++ > 0 && hop == easy.lastHop_;
    easy.lastHop_ = hop;
    const bool repeatable =
        method && (std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0);
    if (resend && !repeatable) {
        easy.resendRefused_ = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

curl_off_t CurlEasy::BytesHeard() const {
    curl_off_t body = 0;
    long headers = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_DOWNLOAD_T, &body);
    curl_easy_getinfo(easy_.get(), CURLINFO_HEADER_SIZE, &headers);
    return body + headers;
}

bool CurlEasy::BeginTransfer() {
    cancelled_ = false;
    resendRefused_ = false;
    sends_ = 0;
    return easy_ && Set(CURLOPT_PREREQFUNCTION, &CurlEasy::BeforeSend) == CURLE_OK &&
           Set(CURLOPT_PREREQDATA, this) == CURLE_OK;
}

CURLcode CurlEasy::Perform() {
    cancelled_ = false;
    if (!easy_) return CURLE_FAILED_INIT;
    // A waiting hook that starts another transfer on this same handle.
    if (busy_) return CURLE_RECURSIVE_API_CALL;
    if (!BeginTransfer()) return CURLE_FAILED_INIT;
    // Nothing leaves once the running work was stopped.
    if (CancelToken::CurrentCancelled()) {
        cancelled_ = true;
        return CURLE_ABORTED_BY_CALLBACK;
    }
    if (!multi_) multi_.reset(curl_multi_init());
    if (!multi_ || curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    struct Guard {
        CurlEasy& self;
        ~Guard() {
            curl_multi_remove_handle(self.multi_.get(), self.easy_.get());
            self.busy_ = false;
        }
    } guard{*this};
    busy_ = true;

    NetworkWait wait(peerName_);
    curl_off_t heard = 0;
    CURLcode result = CURLE_FAILED_INIT;
    auto lastPump = std::chrono::steady_clock::now();
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (const curl_off_t now = BytesHeard(); now != heard) {
            heard = now;
            wait.Heard();
        }
        int queued = 0;
        bool done = false;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        // Wait no longer than until the next pump is due, so the window
        // never goes much more than one interval without one.
        const auto due = lastPump + kPumpInterval - std::chrono::steady_clock::now();
        const int waitMs = static_cast<int>(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(due).count(), 0,
            kPumpInterval.count()));
        if (curl_multi_poll(multi_.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPump >= kPumpInterval) {
            lastPump = now;
            PumpEventsWhileWaiting();
            // Removing the unfinished transfer (the guard) closes its connection.
            if (CancelToken::CurrentCancelled()) {
                cancelled_ = true;
                return CURLE_ABORTED_BY_CALLBACK;
            }
        }
    }
    if (result == CURLE_ABORTED_BY_CALLBACK && CancelToken::CurrentCancelled()) cancelled_ = true;
    return result;
}

long CurlEasy::ResponseCode() const {
    long code = 0;
    if (easy_) curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

}  // namespace tovanu
