// RAII owner of one libcurl easy handle and the multi handle that drives it.
//
// Perform() runs the transfer synchronously for the caller but lets the
// waiting hook (PumpEventsWhileWaiting) run about every 30 ms, so the window
// keeps painting while a request waits on the network. While it waits, the
// transfer is the current NetworkWait under the handle's peer name, and it
// ends at once, as CURLE_ABORTED_BY_CALLBACK, when the running work's
// CancelToken is cancelled: right after the hook that saw the stop, with
// its connection closed; a transfer started after the stop never leaves.
// The transfer-progress callback that ResetToDefaults installs looks at the
// token too. The multi handle owns
// the connection cache, so a CurlEasy that lives on keeps its connections
// between transfers; a fresh CurlEasy per request opens a fresh connection
// unless it shares a connection cache.
//
// A request of any method but GET and HEAD leaves at most once per hop:
// libcurl would send it again on a new connection when a reused one ends
// before any reply, yet the server may have acted on the first copy.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

struct x509_store_st;

namespace tovanu {

class CurlEasy {
public:
    CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    // False when libcurl could not be initialised or the handle not created.
    explicit operator bool() const { return easy_ != nullptr; }
    CURL* get() const { return easy_.get(); }

    template <typename T>
    CURLcode Set(CURLoption option, T value) {
        return curl_easy_setopt(easy_.get(), option, value);
    }

    // Clears every option (connections, cookies and shares stay) and applies
    // the transport defaults: HTTP/1.1 only, http and https only (also for
    // redirects), at most 10 redirects, no user name taken from a URL, no
    // proxy from the environment, the
    // process-wide CA file and connect-to mappings, certificate checks on.
    bool ResetToDefaults();

    // Sets the request method by name. With `body` (which must outlive the
    // transfer) the body is sent for any method, GET included; HEAD never
    // sends one, as its reply has no body to read either.
    bool SetMethod(std::string_view name, const std::string* body);

    // Runs the transfer; see the file comment.
    CURLcode Perform();
    // For a driver that runs the transfer on a multi handle of its own
    // (WinHttpApiBatch): readies the handle as Perform does before it adds
    // it (the resend rule); false when it cannot be readied.
    bool BeginTransfer();
    // Bytes of the reply seen so far, headers included.
    curl_off_t BytesHeard() const;
    // Who answers this handle's transfers, as the waiting notice names it
    // (GBK, "淘宝" or "会员站").
    void SetPeerName(std::string name) { peerName_ = std::move(name); }
    // True when the last Perform ended because the running work was stopped.
    bool Cancelled() const { return cancelled_; }
    // True when the last Perform ended instead of sending its request a
    // second time; the first one may have reached the server.
    bool ResendRefused() const { return resendRefused_; }

    long ResponseCode() const;

private:
    static int BeforeSend(void* self, char*, char*, int, int);

    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::unique_ptr<curl_slist, ListDeleter> connectTo_;
    // The trusted certificates its TLS connections use; held while it lives.
    std::shared_ptr<x509_store_st> trust_;
    std::string peerName_;
    bool busy_ = false;
    bool cancelled_ = false;
    int sends_ = 0;
    long lastHop_ = 0;
    bool resendRefused_ = false;
};

// True once libcurl is initialised and speaks HTTP and HTTPS.
bool CurlIsUsable();

}  // namespace tovanu
