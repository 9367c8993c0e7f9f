// The member-site request routine: one complete, synchronous HTTP or HTTPS
// exchange that returns the reply body as bytes.
//
// A call goes out on a connection an earlier call on this thread left open
// to the same site when that has been idle for at most 2 s, otherwise on a
// new one. Besides those connections, the only state between calls is the
// process-wide cookie store, used whenever the caller does not keep the
// cookies itself (requestCookies not given).
// Failures are not reported: the body read so far comes back (nothing when
// the server was unreachable), and the HTTP status is not examined. A call
// ends after the transport's overall limit (TransportSettings, 3 minutes by
// default) with what arrived by then; a stop of the running work
// (CancelToken) ends it at once with empty bytes. A reply body larger than
// kMaxReplyBytes, and a header line, cookie text or URL holding CR or LF
// (which would reach the wire as a header line of its own), give empty bytes
// with no out-parameter touched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovanu {

struct InetRequestOptions {
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024 * 1024;

    // Method index: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE,
    // 6 TRACE, 7 CONNECT; anything else GET.
    int method = 0;
    // Body sent (not for GET) when bodyBytes is empty.
    std::string bodyText{};
    // In/out. Given, even empty: sent as the Cookie line when non-empty, the
    // process cookie store is left out of this request, and the reply's
    // cookies are merged into it (mergeCookies). Not given (nullptr): the
    // process cookie store sends and keeps cookies.
    std::string* requestCookies = nullptr;
    // Out: the reply's cookies, or the merged cookie text.
    std::string* replyCookies = nullptr;
    // Header lines separated by CR LF.
    std::string extraHeaders{};
    // Out: the raw reply header block, status line first, CRLF-separated,
    // ending in the empty line; empty when no complete block was read.
    std::string* replyHeaders = nullptr;
    // True: a redirect is returned as it is rather than followed.
    bool noRedirect = false;
    // Body sent (not for GET); wins over bodyText when non-empty.
    std::string bodyBytes{};
    // "host:port" of an HTTP proxy; empty for a direct connection.
    std::string proxy{};
    // Merge the reply's cookies into requestCookies when that is given.
    bool mergeCookies = true;
    // Add the default header lines the block lacks.
    bool completeHeaders = true;
    // Pass extraHeaders through NormalizeHeaderNames first.
    bool normalizeHeaderNames = true;
};

// `url` starts with http:// or https://; without a scheme it is taken as http.
std::string InetRequest(std::string_view url, const InetRequestOptions& options = {});

}  // namespace tovanu
