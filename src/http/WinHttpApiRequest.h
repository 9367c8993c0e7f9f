// The marketplace request routine: one complete, synchronous HTTPS (or
// HTTP) exchange that returns the reply body as GBK text.
//
// Every failure is reported in `statusText` with a code of its own (700 to
// 714, see WinHttpApiStatus); a reply that arrives reports its status code
// and reason instead, error pages included. A page that declares a charset
// other than GBK in a <meta> tag is decoded from it. Each phase (resolve,
// connect, send, receive) has a timeout, 30 seconds unless told otherwise,
// and the whole call, redirects included, ends after four times that (2
// minutes by default). A reply body larger than kMaxReplyBytes is refused
// (713), as is running out of memory; a stop of the running work
// (CancelToken) cuts the exchange off at once, or keeps it from leaving,
// and reports 714; a header line or cookie text holding
// CR or LF is refused before anything is sent (710).
// Every call opens its own connection; cookies set by a redirect reply are
// carried to the redirected request only when the caller sends cookies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovanu {

struct WinHttpApiRequestOptions {
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024 * 1024;

    // Method index: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE,
    // 6 TRACE, 7 CONNECT; anything else GET.
    int method = 0;
    // Body sent for every method (GET included) when bodyBytes is empty.
    std::string bodyText{};
    // In/out. Non-empty: sent as the Cookie line (unless extraHeaders has
    // one), cookies of redirect replies go on to the redirected request, and
    // the reply's cookies are merged into it (mergeCookies).
    std::string* requestCookies = nullptr;
    // Out: the reply's cookies, or the merged cookie text.
    std::string* replyCookies = nullptr;
    // Header lines separated by CR LF.
    std::string extraHeaders{};
    // Out: the raw reply header block, status line first, CRLF-separated,
    // ending in the empty line.
    std::string* replyHeaders = nullptr;
    // True: a redirect is returned as it is rather than followed.
    bool noRedirect = false;
    // Basic-authentication credentials for the server, used when both are set.
    std::string serverUser{};
    std::string serverPassword{};
    // "host:port" of an HTTP proxy; empty for none.
    std::string proxy{};
    // Basic-authentication credentials for the proxy, used when both are set.
    std::string proxyUser{};
    std::string proxyPassword{};
    // Timeout of each phase in seconds; 0 or less means kDefaultTimeoutSeconds.
    // The whole call, redirects included, ends after WholeCallSeconds.
    static constexpr int kDefaultTimeoutSeconds = 30;
    int timeoutSeconds = 0;
    static constexpr int WholeCallSeconds(int timeoutSeconds) {
        return 4 * (timeoutSeconds > 0 ? timeoutSeconds : kDefaultTimeoutSeconds);
    }
    // Out: value of the reply's last Location line; unchanged without one.
    std::string* redirectLocation = nullptr;
    // Out: "200 OK" and the like, or an error text (WinHttpApiStatus).
    std::string* statusText = nullptr;
    // Out: the reply body as received, before any decoding.
    std::string* replyBytes = nullptr;
    // Out: true when the reply body arrived whole (the announced length
    // reached, a chunked body ended, no reset or timeout on the way); false
    // for a body cut short, whose status text still reads "200 OK", and for
    // every failure.
    bool* bodyComplete = nullptr;
    // Merge the reply's cookies into requestCookies when that is non-empty.
    bool mergeCookies = true;
    // Add the default header lines the block lacks.
    bool completeHeaders = true;
    // Body sent for every method; wins over bodyText when non-empty.
    std::string bodyBytes{};
    // Pass the assembled block through NormalizeHeaderNames.
    bool normalizeHeaderNames = true;
};

std::string WinHttpApiRequest(std::string_view url, const WinHttpApiRequestOptions& options = {});

// The error texts of WinHttpApiRequest, in GBK.
namespace WinHttpApiStatus {
std::string Unsupported();        // 700: the HTTP stack cannot be used
std::string BadUrl();             // 701: the URL cannot be split
std::string SessionFailed();      // 702
std::string ConnectionFailed();   // 703
std::string RequestFailed();      // 704
std::string TimeoutsFailed();     // 705
std::string ServerCredentials();  // 706
std::string ProxyCredentials();   // 707
std::string CookiesFailed();      // 708
std::string RedirectsFailed();    // 709
std::string HeadersFailed();      // 710: the header block cannot be added
std::string SendFailed();         // 711: nothing was sent (refused, unresolved, TLS refused)
std::string NoReply();            // 712: sent, but no complete reply header block came
std::string ReadFailed();         // 713
std::string Cancelled();          // 714: the running work was stopped; whether the
                                  // request reached the server is not known
}  // namespace WinHttpApiStatus

}  // namespace tovanu
