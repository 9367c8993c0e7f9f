#include "http/InetRequest.h"

#include <charconv>
#include <exception>
#include <optional>

#include "data/Charset.h"
#include "data/Text.h"
#include "http/CookieUtils.h"
#include "http/CurlCookieShare.h"
#include "http/CurlEasy.h"
#include "http/CurlEasyPool.h"
#include "http/CurlHeaderList.h"
#include "http/HeaderUtils.h"
#include "http/HttpUrl.h"
#include "http/ReplyCapture.h"
#include "http/TransportSettings.h"

namespace tovanu {

namespace {

// A connection an earlier call left open is used again only while it has
// been idle this long: servers close idle ones after some seconds (rarely
// fewer than 5), and a request must not meet one being closed.
constexpr long kReuseIdleSeconds = 2;

constexpr std::string_view kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::string UserAgent(const std::string& block) {
    if (text::Find(block, "User-Agent:", 1, true) == text::kNotFound) {
        return std::string(kDefaultAgent);
    }
    std::string agent(text::Trim(TextBetween(block + "\r\n", "User-Agent:", "\r\n")));
    return agent.empty() ? HeaderLineValue(block) : agent;
}

// Host, port and path of `url` by the member-site rules: the host comes from
// the lower-cased URL, the path from the URL as passed.
std::optional<HttpUrl> SplitUrl(std::string_view url, bool secure) {
    std::string lowered = text::ToLowerAscii(url);
    if (!text::EndsWith(lowered, "/")) lowered += '/';
    std::size_t hostStart = 0;      // in `lowered`
    std::size_t originalShift = 0;  // what was put in front of the URL
    if (text::StartsWith(lowered, "https://")) {
        hostStart = 8;
    } else if (const std::size_t at = lowered.find("http://"); at != std::string::npos) {
        hostStart = at + 7;
    } else {
        lowered.insert(0, "http://");
        hostStart = 7;
        originalShift = 7;
    }
    const std::size_t hostEnd = lowered.find('/', hostStart);
    const std::string_view hostAndPort =
        std::string_view(lowered).substr(hostStart, hostEnd - hostStart);

    HttpUrl result;
    result.secure = secure;
    result.port = secure ? 443 : 80;
    std::string_view host = hostAndPort;
    const std::size_t colon = hostAndPort.rfind(':');
    const std::size_t bracket = hostAndPort.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = hostAndPort.substr(0, colon);
        const std::string_view digits = hostAndPort.substr(colon + 1);
        int port = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (parsed.ec == std::errc::result_out_of_range) return std::nullopt;
        // No number means the default port; one that no port can have fails.
        if (port < 0 || port > 65535) return std::nullopt;
        if (port > 0) result.port = port;
    }
    if (host.empty()) return std::nullopt;
    result.host = std::string(host);

    // The host is looked for after the scheme, so a host such as "h" is not
    // found inside "http://" itself.
    const std::size_t searchFrom = hostStart - originalShift;
    const std::size_t hostAt = text::Find(url, result.host, searchFrom + 1, true);
    const std::size_t slash =
        hostAt == text::kNotFound ? std::string_view::npos : url.find('/', hostAt - 1);
    result.objectName = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    return result;
}

std::string CompleteHeaders(std::string block, std::string_view url, int method) {
    const auto lacks = [&block](std::string_view probe) {
        return text::Find(block, probe, 1, true) == text::kNotFound;
    };
    if (block.empty()) block = "Accept: */*";
    if (lacks("Accept:")) block += "\r\nAccept: */*";
    if (lacks("Referer:")) block.append("\r\nReferer: ").append(url);
    if (lacks("Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
    if (method == 1 && lacks("Content-Type:")) {
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    return block;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string Exchange(std::string_view url, const InetRequestOptions& options) {
    // The URL (copied into the Referer line) and the cookie text are joined
    // into the header block: a line break in them would start a line of its own.
    if (HasLineBreak(url) || (options.requestCookies && HasLineBreak(*options.requestCookies))) {
        return {};
    }
    const int method = options.method >= 0 && options.method <= 7 ? options.method : 0;
    const std::string methodName = MethodName(method);
    std::string block = options.normalizeHeaderNames ? NormalizeHeaderNames(options.extraHeaders)
                                                     : options.extraHeaders;
    const bool secure = text::EqualsIgnoreCase(url.substr(0, 8), "https://");
    const std::string agent = UserAgent(block);

    // This thread's handles keep the connections their calls left open, as
    // the system's HTTP stack keeps them for every program: a call to the
    // same site within the idle time saves connecting again. A request that
    // may not go twice (any but GET and HEAD) is never sent again on a new
    // connection when a kept one ends before its reply (CurlEasy).
    thread_local CurlEasyPool pool;
    const CurlEasyPool::Lease lease = pool.Take();
    CurlEasy& easy = *lease;
    if (!easy || !easy.ResetToDefaults() ||
        easy.Set(CURLOPT_MAXAGE_CONN, kReuseIdleSeconds) != CURLE_OK) {
        return {};
    }
    easy.SetPeerName(charset::Gbk("会员站"));
    if (!options.proxy.empty() && easy.Set(CURLOPT_PROXY, options.proxy.c_str()) != CURLE_OK) {
        return {};
    }
    const std::optional<HttpUrl> target = SplitUrl(url, secure);
    if (!target || easy.Set(CURLOPT_URL, target->ForCurl().c_str()) != CURLE_OK) return {};

    const TransportSettings::Timeouts timeouts = TransportSettings::InetDefaults();
    bool ok =
        easy.Set(CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
        easy.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count())) ==
            CURLE_OK &&
        easy.Set(CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        easy.Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stalled.count())) == CURLE_OK &&
        easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count() * 1000)) ==
            CURLE_OK &&
        easy.Set(CURLOPT_FOLLOWLOCATION, options.noRedirect ? 0L : 1L) == CURLE_OK;
    // Without cookies of the caller's own, the process store sends and keeps them.
    // A handle taken from the pool may still be attached from an earlier call.
    if (ok) {
        ok = options.requestCookies ? CurlCookieShare::Detach(easy.get())
                                    : CurlCookieShare::ProcessStore().Attach(easy.get());
    }

    if (options.completeHeaders) block = CompleteHeaders(std::move(block), url, method);
    if (options.requestCookies && !options.requestCookies->empty()) {
        const std::string& cookies = *options.requestCookies;
        block += text::Find(cookies, "Cookie:") != text::kNotFound ? "\r\n" : "\r\nCookie: ";
        block += cookies;
    }
    CurlHeaderList headers;
    for (const std::string& line : text::Split(block, "\r\n")) {
        if (line.find(':') != std::string::npos) ok = ok && headers.Add(line);
    }
    // libcurl's own Accept, Expect and Content-Type lines are not ours to send.
    ok = ok && headers.RemoveDefault("Accept") && headers.RemoveDefault("Expect") &&
         headers.RemoveDefault("Content-Type") &&
         easy.Set(CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;

    const std::string& body = options.bodyBytes.empty() ? options.bodyText : options.bodyBytes;
    ok = ok && easy.SetMethod(methodName, method == 0 ? nullptr : &body);
    ReplyCapture reply(InetRequestOptions::kMaxReplyBytes);
    if (!ok || !reply.Install(easy)) return {};

    // Failures of sending and reading are not reported; what arrived counts.
    // A request the running work's stop cut off gives nothing.
    easy.Perform();
    if (reply.TooLarge() || easy.Cancelled()) return {};

    const std::string replyHeaders = reply.HeadersComplete() ? reply.HeaderBlock() : std::string();
    if (options.replyHeaders) *options.replyHeaders = replyHeaders;
    const std::string collected = CollectReplyCookies(replyHeaders);
    if (options.replyCookies) *options.replyCookies = collected;
    if (options.mergeCookies && options.requestCookies) {
        // Read through the pointers: the caller may pass one text for both.
        const std::string newCookies = options.replyCookies ? *options.replyCookies : collected;
        const std::string merged = MergeCookies(*options.requestCookies, newCookies);
        if (options.replyCookies) *options.replyCookies = merged;
    }
    return std::move(reply.Body());
}

}  // namespace

std::string InetRequest(std::string_view url, const InetRequestOptions& options) {
    try {
        return Exchange(url, options);
    } catch (const std::exception&) {
        return {};  // out of memory
    }
}

}  // namespace tovanu
