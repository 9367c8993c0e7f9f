#include "http/WinHttpApiRequest.h"

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "data/Charset.h"
#include "data/Events.h"
#include "data/RegexObject.h"
#include "data/Text.h"
#include "http/CookieUtils.h"
#include "http/CurlEasy.h"
#include "http/CurlEasyPool.h"
#include "http/CurlHeaderList.h"
#include "http/CurlShare.h"
#include "http/HeaderUtils.h"
#include "http/HttpUrl.h"
#include "http/ReplyCapture.h"

namespace tovanu {

namespace WinHttpApiStatus {
std::string Unsupported() {
    return charset::Gbk("700 当前系统不支持WinHttp服务!");
}
std::string BadUrl() {
    return charset::Gbk("701 解析URL地址失败!");
}
std::string SessionFailed() {
    return charset::Gbk("702 创建WinHttp会话失败!");
}
std::string ConnectionFailed() {
    return charset::Gbk("703 创建WinHttp连接失败!");
}
std::string RequestFailed() {
    return charset::Gbk("704 创建WinHttp请求失败!");
}
std::string TimeoutsFailed() {
    return charset::Gbk("705 设置超时时间失败!");
}
std::string ServerCredentials() {
    return charset::Gbk("706 设置服务器凭证失败!");
}
std::string ProxyCredentials() {
    return charset::Gbk("707 设置代理凭证失败!");
}
// libcurl's cookie engine is never switched on by this routine, so nothing
// can fail to switch it off; the text completes the table.
std::string CookiesFailed() {
    return charset::Gbk("708 禁止自动设置Cookies失败!");
}
std::string RedirectsFailed() {
    return charset::Gbk("709 重定向设置失败!");
}
std::string HeadersFailed() {
    return charset::Gbk("710 设置协议头失败!");
}
std::string SendFailed() {
    return charset::Gbk("711 发送请求失败!");
}
std::string NoReply() {
    return charset::Gbk("712 服务器未响应!");
}
std::string ReadFailed() {
    return charset::Gbk("713 读取数据失败!");
}
std::string Cancelled() {
    return charset::Gbk("714 请求已取消!");
}
}  // namespace WinHttpApiStatus

namespace {

constexpr int kMaxRedirects = 10;
// Servers close idle connections after some seconds (rarely fewer than 5);
// reusing only younger ones keeps a request off a connection being closed.
constexpr long kReuseIdleSeconds = 2;
constexpr std::string_view kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

std::string AssembleHeaderBlock(const WinHttpApiRequestOptions& options, int method) {
    std::string block = options.extraHeaders.empty() ? "" : options.extraHeaders + "\r\n";
    if (options.completeHeaders) {
        const auto addUnlessPresent = [&block](std::string_view probe, std::string_view line) {
            if (text::Find(block, probe, 1, true) == text::kNotFound) block.append(line);
        };
        addUnlessPresent("User-Agent: ",
                         "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
                         "Trident/5.0)\r\n");
        addUnlessPresent("Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n");
        addUnlessPresent("Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n");
        addUnlessPresent("Accept-Language: ", "Accept-Language: zh-cn\r\n");
        if (method == 1) {
            addUnlessPresent("Content-Type:",
                             "Content-Type: application/x-www-form-urlencoded\r\n");
        }
        addUnlessPresent("Cache-Control: ", "Cache-Control: no-cache\r\n");
    }
    if (options.normalizeHeaderNames) block = NormalizeHeaderNames(block);
    if (text::Find(block, "Connection") != text::kNotFound &&
        HeaderValueByName(block, "Connection") == "keep-alive") {
        block = text::ReplaceAll(block, "Connection: keep-alive\r\n", "");
    }
    const std::string cookies = options.requestCookies ? *options.requestCookies : "";
    if (text::Find(block, "Cookie:", 1, true) == text::kNotFound && !cookies.empty()) {
        block +=
            text::Find(cookies, "Cookie:", 1, true) != text::kNotFound ? "\r\n" : "\r\nCookie: ";
        block += cookies + "\r\n";
    }
    return block;
}

// The block's non-empty lines; std::nullopt when one of them is not a header.
std::optional<std::vector<std::string>> HeaderLines(const std::string& block) {
    std::vector<std::string> lines;
    for (std::string& line : text::Split(block, "\r\n")) {
        if (line.empty()) continue;
        if (HeaderLineName(line).empty() || line.find_first_of("\r\n") != std::string::npos) {
            return std::nullopt;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool IsCookieLine(std::string_view line) {
    return text::EqualsIgnoreCase(HeaderLineName(line), "Cookie");
}

// "scheme://host[:port]/" of an absolute URL; "" when it is none.
std::string OriginOf(std::string_view url) {
    const std::optional<HttpUrl> parsed = CrackHttpUrl(url);
    if (!parsed) return {};
    const bool defaultPort = parsed->port == (parsed->secure ? 443 : 80);
    return std::string(parsed->secure ? "https://" : "http://") + parsed->host +
           (defaultPort ? "" : ":" + std::to_string(parsed->port)) + "/";
}

// The lines for one hop. `redirectCookies` (set by earlier redirect replies)
// join the first Cookie line. Cookie and Authorization lines go only to the
// origin of the first request. On another origin the caller's Host line is
// left out (libcurl names the host the hop goes to), and a Referer names
// the first request's origin only, as browsers do.
bool BuildHopHeaders(const std::vector<std::string>& lines, const std::string& redirectCookies,
                     bool sameOrigin, CurlHeaderList& headers) {
    bool cookieLineSeen = false;
    for (const std::string& line : lines) {
        const bool cookie = IsCookieLine(line);
        const std::string name = HeaderLineName(line);
        if (!sameOrigin && (cookie || text::EqualsIgnoreCase(name, "Authorization") ||
                            text::EqualsIgnoreCase(name, "Host"))) {
            continue;
        }
        if (!sameOrigin && text::EqualsIgnoreCase(name, "Referer")) {
            const std::string origin = OriginOf(text::Trim(HeaderLineValue(line)));
            if (!origin.empty() && !headers.Add("Referer: " + origin)) return false;
            continue;
        }
        if (cookie && !cookieLineSeen && !redirectCookies.empty()) {
            cookieLineSeen = true;
            std::string value = HeaderLineValue(line);
            if (!headers.Add("Cookie: " + MergeCookies(value, redirectCookies))) return false;
            continue;
        }
        cookieLineSeen = cookieLineSeen || cookie;
        if (!headers.Add(line)) return false;
    }
    if (sameOrigin && !cookieLineSeen && !redirectCookies.empty() &&
        !headers.Add("Cookie: " + redirectCookies)) {
        return false;
    }
    // libcurl's own Accept, Expect and Content-Type lines are not ours to send.
    return headers.RemoveDefault("Accept") && headers.RemoveDefault("Expect") &&
           headers.RemoveDefault("Content-Type");
}

bool IsFollowedRedirect(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Text of the body as GBK, decoded from the charset an HTML page declares.
std::string DecodedText(const std::string& body) {
    std::string result = body.substr(0, body.find('\0'));
    const std::string_view head = std::string_view(result).substr(0, 1024);
    // The pattern needs "<meta"; most replies (JSON) have none and skip the regex.
    RegexObject regex;
    if (text::Find(head, "<meta", 1, true) == text::kNotFound ||
        !regex.Execute(kCharsetPattern, head)) {
        return result;
    }
    const std::string charsetName = regex.GetSubMatchText(1, 1);
    const std::string lowered = text::ToLowerAscii(charsetName);
    if (charsetName.empty() || lowered == "gbk" || lowered == "gb2312") return result;
    // A charset that the converter does not know leaves the text as it is.
    if (auto decoded = charset::DecodeToGbk(body, charsetName)) return std::move(*decoded);
    return result;
}

std::string Exchange(std::string_view url, const WinHttpApiRequestOptions& options) {
    if (options.bodyComplete) *options.bodyComplete = false;
    const auto fail = [&options](std::string text) {
        if (options.statusText) *options.statusText = std::move(text);
        PumpEvents();
        return std::string();
    };
    const int method = options.method >= 0 && options.method <= 7 ? options.method : 0;

    if (!CurlIsUsable()) return fail(WinHttpApiStatus::Unsupported());
    const std::optional<HttpUrl> target = CrackHttpUrl(url);
    if (!target) return fail(WinHttpApiStatus::BadUrl());

    // Every handle of this pool carries the process's connection share.
    thread_local CurlEasyPool pool;
    const CurlEasyPool::Lease lease = pool.Take();
    CurlEasy& easy = *lease;
    easy.SetPeerName(charset::Gbk("淘宝"));
    if (!easy || !easy.ResetToDefaults() ||
        (!options.proxy.empty() && easy.Set(CURLOPT_PROXY, options.proxy.c_str()) != CURLE_OK)) {
        return fail(WinHttpApiStatus::SessionFailed());
    }
    // A connection an earlier call left open, when it has been idle no longer
    // than servers commonly keep one; otherwise a new one, whose handshake
    // may resume an earlier TLS session.
    CurlShare::ProcessConnections().Attach(easy.get());
    easy.Set(CURLOPT_MAXAGE_CONN, kReuseIdleSeconds);
    // Resolve and connect (TLS included) within the timeout; sending and
    // receiving fail when nothing moves for that long.
    const long seconds = options.timeoutSeconds > 0
                             ? options.timeoutSeconds
                             : WinHttpApiRequestOptions::kDefaultTimeoutSeconds;
    // The whole call, redirects included, ends after the four phases' time.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::seconds(WinHttpApiRequestOptions::WholeCallSeconds(options.timeoutSeconds));
    if (easy.Set(CURLOPT_CONNECTTIMEOUT_MS, seconds * 1000) != CURLE_OK ||
        easy.Set(CURLOPT_LOW_SPEED_LIMIT, 1L) != CURLE_OK ||
        easy.Set(CURLOPT_LOW_SPEED_TIME, seconds) != CURLE_OK) {
        return fail(WinHttpApiStatus::TimeoutsFailed());
    }
    if (easy.Set(CURLOPT_URL, target->ForCurl().c_str()) != CURLE_OK) {
        return fail(WinHttpApiStatus::ConnectionFailed());
    }
    std::string methodName = MethodName(method);
    const std::string& body = options.bodyBytes.empty() ? options.bodyText : options.bodyBytes;
    // Every method sends its body; a GET without one is a plain GET.
    const auto bodyFor = [&body](const std::string& name, bool send) {
        return send && !(name == "GET" && body.empty()) ? &body : nullptr;
    };
    if (!easy.SetMethod(methodName, bodyFor(methodName, true))) {
        return fail(WinHttpApiStatus::RequestFailed());
    }
    const bool serverCredentials = !options.serverUser.empty() && !options.serverPassword.empty();
    if (serverCredentials &&
        (easy.Set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
         easy.Set(CURLOPT_USERNAME, options.serverUser.c_str()) != CURLE_OK ||
         easy.Set(CURLOPT_PASSWORD, options.serverPassword.c_str()) != CURLE_OK)) {
        return fail(WinHttpApiStatus::ServerCredentials());
    }
    if (!options.proxyUser.empty() && !options.proxyPassword.empty() &&
        (easy.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
         easy.Set(CURLOPT_PROXYUSERNAME, options.proxyUser.c_str()) != CURLE_OK ||
         easy.Set(CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str()) != CURLE_OK)) {
        return fail(WinHttpApiStatus::ProxyCredentials());
    }
    // Redirects are followed here, hop by hop, so that the cookies of a
    // redirect reply can join the Cookie line of the next request.
    if (easy.Set(CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK) {
        return fail(WinHttpApiStatus::RedirectsFailed());
    }
    const bool cookiesOn = options.requestCookies && !options.requestCookies->empty();
    // A line break inside the cookie text would start a header line of its own.
    if (cookiesOn && options.requestCookies->find_first_of("\r\n") != std::string::npos) {
        return fail(WinHttpApiStatus::HeadersFailed());
    }
    const auto lines = HeaderLines(AssembleHeaderBlock(options, method));
    if (!lines) return fail(WinHttpApiStatus::HeadersFailed());

    HttpUrl current = *target;
    bool sendBody = true;
    std::string redirectCookies;
    ReplyCapture reply(WinHttpApiRequestOptions::kMaxReplyBytes);
    bool readFailed = false;
    for (int hop = 0;; ++hop) {
        CurlHeaderList headers;
        if (!BuildHopHeaders(*lines, redirectCookies, current.SameOrigin(*target), headers) ||
            easy.Set(CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK) {
            return fail(WinHttpApiStatus::HeadersFailed());
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail(WinHttpApiStatus::NoReply());
        if (easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) != CURLE_OK) {
            return fail(WinHttpApiStatus::TimeoutsFailed());
        }
        reply = ReplyCapture(WinHttpApiRequestOptions::kMaxReplyBytes);
        if (!reply.Install(easy)) return fail(WinHttpApiStatus::RequestFailed());
        const CURLcode result = easy.Perform();
        if (easy.Cancelled()) return fail(WinHttpApiStatus::Cancelled());
        if (reply.TooLarge()) return fail(WinHttpApiStatus::ReadFailed());
        if (!reply.HeadersComplete()) {
            long sent = 0;
            curl_easy_getinfo(easy.get(), CURLINFO_REQUEST_SIZE, &sent);
            return fail(sent > 0 || easy.ResendRefused() ? WinHttpApiStatus::NoReply()
                                                         : WinHttpApiStatus::SendFailed());
        }
        readFailed = result != CURLE_OK;
        const long code = easy.ResponseCode();
        char* location = nullptr;
        curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location);
        const std::optional<HttpUrl> next =
            location ? CrackHttpUrl(location) : std::optional<HttpUrl>();
        if (options.noRedirect || readFailed || !IsFollowedRedirect(code) || !next) break;
        if (hop == kMaxRedirects) return fail(WinHttpApiStatus::NoReply());

        if (cookiesOn && current.SameOrigin(*target)) {
            const std::string setHere = CollectReplyCookies(reply.HeaderBlock());
            if (!setHere.empty()) MergeCookies(redirectCookies, setHere);
        }
        // As browsers do: a 303, and a 301 or 302 after a POST, continue as a
        // GET; a GET goes on without the body it may have carried.
        if ((code == 303 && methodName != "HEAD") ||
            ((code == 301 || code == 302) && methodName == "POST")) {
            methodName = "GET";
        }
        if (methodName == "GET") sendBody = false;
        current = *next;
        if (!current.SameOrigin(*target) && serverCredentials) {
            easy.Set(CURLOPT_USERNAME, static_cast<const char*>(nullptr));
            easy.Set(CURLOPT_PASSWORD, static_cast<const char*>(nullptr));
        }
        if (easy.Set(CURLOPT_URL, current.ForCurl().c_str()) != CURLE_OK ||
            !easy.SetMethod(methodName, bodyFor(methodName, sendBody))) {
            return fail(WinHttpApiStatus::RequestFailed());
        }
    }

    // A body cut short keeps what arrived; the status line replaces this text below.
    if (readFailed && options.statusText) *options.statusText = WinHttpApiStatus::ReadFailed();
    const std::string& block = reply.HeaderBlock();
    if (options.replyHeaders) *options.replyHeaders = block;
    if (options.statusText) {
        const std::string firstLine = block.substr(0, block.find("\r\n"));
        *options.statusText = firstLine.size() > 9 ? firstLine.substr(9) : std::string();
    }
    const std::string collected = CollectReplyCookies(block);
    if (options.replyCookies) *options.replyCookies = collected;
    for (const std::string& line : text::Split(block, "\r\n")) {
        if (options.redirectLocation && text::StartsWith(line, "Location: ", true)) {
            *options.redirectLocation = line.substr(10);
        }
        PumpEvents();
    }
    // Read through the pointers: the caller may pass one text for both.
    if (options.mergeCookies && options.requestCookies && !options.requestCookies->empty()) {
        const std::string newCookies = options.replyCookies ? *options.replyCookies : collected;
        const std::string merged = MergeCookies(*options.requestCookies, newCookies);
        if (options.replyCookies) *options.replyCookies = merged;
    }
    std::string& bytes = reply.Body();
    std::string result = DecodedText(bytes);
    if (options.replyBytes) *options.replyBytes = std::move(bytes);
    if (options.bodyComplete) *options.bodyComplete = !readFailed;
    PumpEvents();
    return result;
}

}  // namespace

std::string WinHttpApiRequest(std::string_view url, const WinHttpApiRequestOptions& options) {
    try {
        return Exchange(url, options);
    } catch (const std::exception&) {
        // Out of memory; the large texts are gone by now.
        try {
            if (options.statusText) *options.statusText = WinHttpApiStatus::ReadFailed();
        } catch (const std::exception&) {
        }
        return {};
    }
}

}  // namespace tovanu
