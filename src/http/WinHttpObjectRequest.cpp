/*
 * Runs one blocking HTTP exchange on a libcurl handle and returns the body, with headers, status
 * and cookies written through the caller's pointers. Request picks the caller's session or a
 * temporary one, has Exchange set up and perform the transfer, then fills the outputs from the
 * Reply it gets back. Exchange resets the handle first and sets its options anew, while timeouts
 * and stored cookies stay in the session for later calls. Request headers pass through a HeaderSet
 * before libcurl sees them, so a later source can override an earlier one. A failed step in
 * Exchange ends as an empty Reply.
 */
#include "http/WinHttpObjectRequest.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "data/CancelToken.h"
#include "data/Charset.h"
#include "data/Text.h"
#include "http/CookieUtils.h"
#include "http/CurlHeaderList.h"
#include "http/HeaderUtils.h"
#include "http/HttpUrl.h"
#include "http/ReplyCapture.h"

namespace tovanu {

namespace {

// Request headers set by name, in the order first set; setting a name again
// (ASCII case-insensitive) replaces its value in place.
class HeaderSet {
public:
    void Set(std::string name, std::string value) {
        for (auto& [existing, old] : headers_) {
            if (text::EqualsIgnoreCase(existing, name)) {
                old = std::move(value);
                return;
            }
        }
        headers_.emplace_back(std::move(name), std::move(value));
    }
    // Stops at the first line the list refuses and leaves the earlier ones in it; Exchange then
    // abandons the whole call, so a partly filled list is not sent.
    bool AddTo(CurlHeaderList& list) const {
        for (const auto& [name, value] : headers_) {
            if (!list.Add(name + ": " + value)) return false;
        }
        return true;
    }

private:
    std::vector<std::pair<std::string, std::string>> headers_;
};

// Defaults are appended with a leading CRLF, so an empty block ends up starting with an empty
// line, which SetBlockHeaders passes over. The colon in the probes matters: without it,
// "Accept-Language:" would count as an Accept line and the default Accept would be left out.
std::string CompleteHeaders(std::string block, std::string_view url, int method) {
    const auto lacks = [&block](std::string_view probe) {
        return text::Find(block, probe, 1, true) == text::kNotFound;
    };
    if (lacks("Accept:")) block += "\r\nAccept: */*";
    if (lacks("Referer:")) block.append("\r\nReferer: ").append(url);
    if (lacks("Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
    if (lacks("User-Agent:")) {
        block += "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    }
    // Only POST gets a default type; a PUT with a body has a Content-Type only when the caller
    // supplies one.
    if (method == 1 && lacks("Content-Type:")) {
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return block;
}

// Adds the block's lines to what is already in the set. A repeated name keeps the last value:
// "Accept: a" followed by "accept: b" leaves one line with b. The Connection: keep-alive filter
// applies to blocks of several lines; a block of one line is taken as it is.
void SetBlockHeaders(const std::string& block, HeaderSet& headers) {
    if (block.find("\r\n") == std::string::npos) {
        // An empty name (an empty block) is no header at all.
        if (!HeaderLineName(block).empty())
            headers.Set(HeaderLineName(block), HeaderLineValue(block));
        return;
    }
    for (const std::string& line : text::Split(block, "\r\n")) {
        const std::string name = HeaderLineName(line);
        const std::string value = HeaderLineValue(line);
        if (name.empty() || (name == "Connection" && value == "keep-alive")) continue;
        headers.Set(name, value);
    }
}

// Reports progress to the caller and ends the transfer on cancel.
struct Watch {
    const WinHttpObjectRequestOptions& options;
    // No byte count is -1, so the first callback is reported even when it says 0 bytes.
    curl_off_t reported = -1;

    // libcurl calls this as data moves and about once a second while idle, which bounds how long a
    // set flag goes unnoticed. A non-zero return makes Perform fail, so a cancelled call takes the
    // same path as a broken connection. Cancelling is tested first, so progress is not called once
    // the flag is seen.
    static int OnProgress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto& watch = *static_cast<Watch*>(self);
        if ((watch.options.cancel && watch.options.cancel->load()) ||
            CancelToken::CurrentCancelled()) {
            return 1;
        }
        // Reports changes only: counts of 0, 0, 4096, 4096 give two calls. A redirect hop that
        // drops the count back to 0 is a change as well. libcurl gives a total of 0 for an
        // unannounced size, which is passed on as -1.
        if (watch.options.progress && now != watch.reported) {
            watch.reported = now;
            try {
                watch.options.progress(now, total > 0 ? total : -1);
            } catch (...) {
                return 1;  // nothing may unwind through libcurl
            }
        }
        return 0;
    }
};

struct Reply {
    std::string body;
    std::string headers;
    int status = 0;
};

// Runs the exchange on the session; an empty Reply when any part of it fails.
Reply Exchange(HttpSession& session, std::string_view url,
               const WinHttpObjectRequestOptions& options, int method) {
    // The URL is copied into the Referer line, which a line break would split.
    if (url.find_first_of("\r\n") != std::string_view::npos) return {};
    // Has to precede the settings below. A session's handle serves many calls, and the header list
    // and watch it is given here are locals that end with this function.
    CurlEasy& easy = session.Easy();
    if (!easy.ResetToDefaults()) return {};
    easy.SetPeerName(charset::Gbk("会员站"));
    // Written into the session, not just this call: after a call with 20, a later one with -1
    // still runs on 20 seconds. A value of 0 becomes 15, that is 15000 ms for connecting and 15 s
    // for a stall.
    if (options.timeoutSeconds != -1) {
        const long seconds = options.timeoutSeconds > 0 ? options.timeoutSeconds : 15;
        session.CurrentTimeouts() = {std::chrono::milliseconds(seconds * 1000),
                                     std::chrono::seconds(seconds)};
    }
    const HttpSession::Timeouts& timeouts = session.CurrentTimeouts();
    const std::optional<HttpUrl> target = CrackHttpUrl(url);
    // The low-speed pair ends a transfer that stays under 1 byte per second for the stall time, so
    // a slow but moving download goes on. libcurl copies string options, so the temporary from
    // ForCurl() may end with its statement.
    if (!target ||
        easy.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count())) !=
            CURLE_OK ||
        easy.Set(CURLOPT_LOW_SPEED_LIMIT, 1L) != CURLE_OK ||
        easy.Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stalled.count())) != CURLE_OK ||
        (!options.proxy.empty() && easy.Set(CURLOPT_PROXY, options.proxy.c_str()) != CURLE_OK) ||
        easy.Set(CURLOPT_URL, target->ForCurl().c_str()) != CURLE_OK ||
        easy.Set(CURLOPT_FOLLOWLOCATION, options.noRedirect ? 0L : 1L) != CURLE_OK) {
        return {};
    }
    // The session's cookie store serves only calls without cookies of the caller's.
    const bool storeOn = !options.requestCookies && session.Cookies().Attach(easy.get());
    // libcurl's own reset keeps a handle's share, so a store attached by an earlier call on this
    // session has to be taken off explicitly.
    if (!storeOn) CurlCookieShare::Detach(easy.get());

    std::string block = options.extraHeaders;
    if (options.completeHeaders) block = CompleteHeaders(std::move(block), url, method);
    if (options.normalizeHeaderNames) block = NormalizeHeaderNames(block);

    HeaderSet headers;
    // A credentialTarget other than 0 or 1 sets no credentials at all. An empty password is passed
    // on as such.
    if (!options.proxy.empty() && !options.proxyUser.empty()) {
        if (options.credentialTarget == 1) {
            // libcurl sends them as Proxy-Authorization: Basic to the proxy
            // alone, with every plain request and every tunnel's CONNECT,
            // also after a redirect to another scheme or host.
            if (easy.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
                easy.Set(CURLOPT_PROXYUSERNAME, options.proxyUser.c_str()) != CURLE_OK ||
                easy.Set(CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str()) != CURLE_OK) {
                return {};
            }
        } else if (options.credentialTarget == 0 &&
                   (easy.Set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
                    easy.Set(CURLOPT_USERNAME, options.proxyUser.c_str()) != CURLE_OK ||
                    easy.Set(CURLOPT_PASSWORD, options.proxyPassword.c_str()) != CURLE_OK)) {
            return {};
        }
    }
    if (options.requestCookies) {
        std::string& cookies = *options.requestCookies;
        if (!cookies.empty() && text::Find(cookies, "Cookie:", 1, true) != text::kNotFound) {
            cookies = text::ReplaceAll(cookies, "Cookie:", "", true);
        }
        // Only the sent copy is trimmed: a caller's "Cookie: a=1" is left as " a=1" in its own
        // text and goes out as "a=1".
        headers.Set("Cookie", std::string(text::Trim(cookies)));
    }
    // Comes after the cookies so that a Cookie line in the block replaces the value taken from
    // requestCookies.
    SetBlockHeaders(block, headers);

    CurlHeaderList list;
    const std::string& body = options.bodyBytes.empty() ? options.bodyText : options.bodyBytes;
    const std::string methodName = MethodName(method);
    ReplyCapture capture(options.maxReplyBytes);
    Watch watch{options};
    // The RemoveDefault calls hold back lines libcurl would add by itself, such as Expect:
    // 100-continue. GET passes a body only when there is one; the other methods pass theirs even
    // when empty. Progress callbacks are off in libcurl by default, so without NOPROGRESS set to 0
    // the watch would not run and cancelling would have no effect.
    if (!headers.AddTo(list) || !list.RemoveDefault("Accept") || !list.RemoveDefault("Expect") ||
        !list.RemoveDefault("Content-Type") ||
        easy.Set(CURLOPT_HTTPHEADER, list.get()) != CURLE_OK ||
        !easy.SetMethod(methodName, methodName == "GET" && body.empty() ? nullptr : &body) ||
        !capture.Install(easy) || easy.Set(CURLOPT_NOPROGRESS, 0L) != CURLE_OK ||
        easy.Set(CURLOPT_XFERINFOFUNCTION, &Watch::OnProgress) != CURLE_OK ||
        easy.Set(CURLOPT_XFERINFODATA, &watch) != CURLE_OK) {
        return {};
    }
    if (options.cancel && options.cancel->load()) return {};
    // A transfer that breaks off midway loses the bytes already received, since a Reply is built
    // only after complete success.
    if (easy.Perform() != CURLE_OK || !capture.HeadersComplete()) return {};

    const std::string& raw = capture.HeaderBlock();
    const std::size_t statusEnd = raw.find("\r\n");
    // Skips the status line and its CRLF: "HTTP/1.1 200 OK", CRLF, "Server: x" yields text
    // starting at "Server". Moving the body out leaves the header block that raw refers to intact.
    return {std::move(capture.Body()), raw.substr(statusEnd + 2),
            static_cast<int>(easy.ResponseCode())};
}

std::string Request(std::string_view url, const WinHttpObjectRequestOptions& options) {
    const int method = options.method >= 0 && options.method <= 7 ? options.method : 0;
    std::optional<HttpSession> ownSession;
    HttpSession* session = options.requestObject;
    if (!session) session = &ownSession.emplace();
    if (!*session) return {};

    // The result is not tested: an empty Reply flows through the code below and overwrites the
    // outputs with empty headers and status 0.
    Reply reply = Exchange(*session, url, options, method);

    if (options.replyHeaders) *options.replyHeaders = reply.headers;
    if (options.statusCode) *options.statusCode = reply.status;
    const std::string collected = CollectReplyCookies(reply.headers);
    if (options.replyCookies) *options.replyCookies = collected;
    if (options.mergeCookies && options.requestCookies) {
        // Read through the pointers: the caller may pass one text for both.
        const std::string newCookies = options.replyCookies ? *options.replyCookies : collected;
        const std::string merged = MergeCookies(*options.requestCookies, newCookies);
        if (options.replyCookies) *options.replyCookies = merged;
    }
    // A member of a local is not moved implicitly; without the move a large body would be copied.
    return std::move(reply.body);
}

}  // namespace

std::string WinHttpObjectRequest(std::string_view url, const WinHttpObjectRequestOptions& options) {
    try {
        return Request(url, options);
    } catch (const std::exception&) {
        return {};  // out of memory
    }
}

}  // namespace tovanu
