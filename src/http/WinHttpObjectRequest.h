// The download request routine: one synchronous HTTP or HTTPS exchange
// that returns the reply body as bytes, with the reply headers (without the
// status line), the numeric status and the reply's cookies.
//
// Failures are not reported: a failed exchange gives empty bytes, empty
// headers and status 0. A caller that passes its own HttpSession keeps its
// connections, cookie store and timeouts between calls.
//
// Limits: a reply body larger than maxReplyBytes (512 MB unless told
// otherwise), announced or as it arrives, fails the call, as does running
// out of memory. A header line, cookie text or URL (copied into the Referer
// line) holding CR or LF is refused before anything is sent. There is no
// overall time limit, since a large download may take long; a reply in
// which nothing moves for the timeout ends the call, and the caller can end
// it at any time through `cancel`.
//
// A download window passes `progress` to show the bytes that arrived and
// sets `*cancel` from its cancel button: the window's events run through
// the waiting hook while the call waits, and the call checks the flag at
// least once a second, then fails like a broken connection. A stop of the
// running work (CancelToken) ends it the same way, at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http/HttpSession.h"

namespace tovanu {

struct WinHttpObjectRequestOptions {
    static constexpr std::size_t kMaxReplyBytes = 512 * 1024 * 1024;

    // Method index: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE,
    // 6 TRACE, 7 CONNECT; anything else GET.
    int method = 0;
    // Body sent when bodyBytes is empty.
    std::string bodyText{};
    // In/out. Given, even empty: always sent as the Cookie header (a
    // "Cookie:" prefix is cut off it, and from the caller's text too), the
    // session's own cookie store is left out, and the reply's cookies are
    // merged into it (mergeCookies).
    std::string* requestCookies = nullptr;
    // Out: the reply's cookies, or the merged cookie text.
    std::string* replyCookies = nullptr;
    // Header lines separated by CR LF.
    std::string extraHeaders{};
    // Out: the reply's header lines, CRLF-separated, ending in the empty
    // line; no status line.
    std::string* replyHeaders = nullptr;
    // Out: the reply's numeric status; 0 when the exchange failed.
    int* statusCode = nullptr;
    // True: a redirect is returned as it is rather than followed.
    bool noRedirect = false;
    // Body sent; wins over bodyText when non-empty.
    std::string bodyBytes{};
    // "host:port" of an HTTP proxy; empty for none.
    std::string proxy{};
    // -1 keeps the session's timeouts; 0 or less 15 seconds; otherwise
    // that many seconds, for connecting and for a reply that stalls.
    int timeoutSeconds = 0;
    // Credentials, used with a proxy when proxyUser is non-empty.
    std::string proxyUser{};
    std::string proxyPassword{};
    // 1: the proxy (sent as Proxy-Authorization: Basic); 0: the server.
    int credentialTarget = 1;
    // A session to use (and leave alive) instead of a new one.
    HttpSession* requestObject = nullptr;
    // Merge the reply's cookies into requestCookies when that is given.
    bool mergeCookies = true;
    // Add the default header lines the block lacks.
    bool completeHeaders = true;
    // Pass the completed block through NormalizeHeaderNames.
    bool normalizeHeaderNames = true;
    // Largest reply body accepted, in bytes.
    std::size_t maxReplyBytes = kMaxReplyBytes;
    // True (set while the call runs, or before it) ends the call as failed.
    const std::atomic<bool>* cancel = nullptr;
    // Called as the reply body arrives: the bytes received so far and the
    // announced size, -1 when the reply announced none. Each hop of a
    // redirect starts again from 0.
    std::function<void(std::int64_t received, std::int64_t total)> progress{};
};

std::string WinHttpObjectRequest(std::string_view url,
                                 const WinHttpObjectRequestOptions& options = {});

}  // namespace tovanu
