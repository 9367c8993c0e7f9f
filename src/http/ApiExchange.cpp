#include "http/ApiExchange.h"

#include "data/Charset.h"
#include "data/Events.h"
#include "data/RegexObject.h"
#include "data/Text.h"
#include "http/CookieUtils.h"
#include "http/CurlShare.h"
#include "http/HeaderUtils.h"

namespace tovanu {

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

// The body a hop sends: every method sends its body; a GET without one is
// a plain GET.
const std::string* BodyFor(const WinHttpApiRequestOptions& options, const std::string& name,
                           bool send) {
    const std::string& body = options.bodyBytes.empty() ? options.bodyText : options.bodyBytes;
    return send && !(name == "GET" && body.empty()) ? &body : nullptr;
}

// Every handle of this pool carries the process's connection share.
CurlEasyPool& Handles() {
    thread_local CurlEasyPool pool;
    return pool;
}

}  // namespace

ApiExchange::ApiExchange(std::string_view url, const WinHttpApiRequestOptions& options)
    : url_(url), options_(options), lease_(Handles().Take()) {}

bool ApiExchange::Fail(std::string text) {
    if (options_.statusText) *options_.statusText = std::move(text);
    ended_ = true;
    result_.clear();
    PumpEvents();
    return false;
}

bool ApiExchange::Start() {
    const WinHttpApiRequestOptions& options = options_;
    if (options.bodyComplete) *options.bodyComplete = false;
    method_ = options.method >= 0 && options.method <= 7 ? options.method : 0;

    if (!CurlIsUsable()) return Fail(WinHttpApiStatus::Unsupported());
    target_ = CrackHttpUrl(url_);
    if (!target_) return Fail(WinHttpApiStatus::BadUrl());

    CurlEasy& easy = Easy();
    easy.SetPeerName(charset::Gbk("淘宝"));
    if (!easy || !easy.ResetToDefaults() ||
        (!options.proxy.empty() && easy.Set(CURLOPT_PROXY, options.proxy.c_str()) != CURLE_OK)) {
        return Fail(WinHttpApiStatus::SessionFailed());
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
    deadline_ =
        std::chrono::steady_clock::now() +
        std::chrono::seconds(WinHttpApiRequestOptions::WholeCallSeconds(options.timeoutSeconds));
    if (easy.Set(CURLOPT_CONNECTTIMEOUT_MS, seconds * 1000) != CURLE_OK ||
        easy.Set(CURLOPT_LOW_SPEED_LIMIT, 1L) != CURLE_OK ||
        easy.Set(CURLOPT_LOW_SPEED_TIME, seconds) != CURLE_OK) {
        return Fail(WinHttpApiStatus::TimeoutsFailed());
    }
    if (easy.Set(CURLOPT_URL, target_->ForCurl().c_str()) != CURLE_OK) {
        return Fail(WinHttpApiStatus::ConnectionFailed());
    }
    methodName_ = MethodName(method_);
    if (!easy.SetMethod(methodName_, BodyFor(options, methodName_, true))) {
        return Fail(WinHttpApiStatus::RequestFailed());
    }
    serverCredentials_ = !options.serverUser.empty() && !options.serverPassword.empty();
    if (serverCredentials_ &&
        (easy.Set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
         easy.Set(CURLOPT_USERNAME, options.serverUser.c_str()) != CURLE_OK ||
         easy.Set(CURLOPT_PASSWORD, options.serverPassword.c_str()) != CURLE_OK)) {
        return Fail(WinHttpApiStatus::ServerCredentials());
    }
    if (!options.proxyUser.empty() && !options.proxyPassword.empty() &&
        (easy.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
         easy.Set(CURLOPT_PROXYUSERNAME, options.proxyUser.c_str()) != CURLE_OK ||
         easy.Set(CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str()) != CURLE_OK)) {
        return Fail(WinHttpApiStatus::ProxyCredentials());
    }
    // Redirects are followed here, hop by hop, so that the cookies of a
    // redirect reply can join the Cookie line of the next request.
    if (easy.Set(CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK) {
        return Fail(WinHttpApiStatus::RedirectsFailed());
    }
    cookiesOn_ = options.requestCookies && !options.requestCookies->empty();
    // A line break inside the cookie text would start a header line of its own.
    if (cookiesOn_ && options.requestCookies->find_first_of("\r\n") != std::string::npos) {
        return Fail(WinHttpApiStatus::HeadersFailed());
    }
    auto lines = HeaderLines(AssembleHeaderBlock(options, method_));
    if (!lines) return Fail(WinHttpApiStatus::HeadersFailed());
    lines_ = std::move(*lines);
    current_ = *target_;
    return true;
}

bool ApiExchange::PrepareHop() {
    if (ended_) return false;
    CurlEasy& easy = Easy();
    headers_ = CurlHeaderList();
    if (!BuildHopHeaders(lines_, redirectCookies_, current_.SameOrigin(*target_), headers_) ||
        easy.Set(CURLOPT_HTTPHEADER, headers_.get()) != CURLE_OK) {
        return Fail(WinHttpApiStatus::HeadersFailed());
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Fail(WinHttpApiStatus::NoReply());
    if (easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) != CURLE_OK) {
        return Fail(WinHttpApiStatus::TimeoutsFailed());
    }
    reply_ = ReplyCapture(WinHttpApiRequestOptions::kMaxReplyBytes);
    if (!reply_.Install(easy)) return Fail(WinHttpApiStatus::RequestFailed());
    return true;
}

bool ApiExchange::AfterTransfer(CURLcode result, bool cancelled) {
    if (ended_) return false;
    CurlEasy& easy = Easy();
    if (cancelled) return Fail(WinHttpApiStatus::Cancelled());
    if (reply_.TooLarge()) return Fail(WinHttpApiStatus::ReadFailed());
    if (!reply_.HeadersComplete()) {
        long sent = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_REQUEST_SIZE, &sent);
        return Fail(sent > 0 || easy.ResendRefused() ? WinHttpApiStatus::NoReply()
                                                     : WinHttpApiStatus::SendFailed());
    }
    readFailed_ = result != CURLE_OK;
    const long code = easy.ResponseCode();
    char* location = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location);
    const std::optional<HttpUrl> next =
        location ? CrackHttpUrl(location) : std::optional<HttpUrl>();
    if (options_.noRedirect || readFailed_ || !IsFollowedRedirect(code) || !next) {
        Finish();
        return false;
    }
    if (hop_ == kMaxRedirects) return Fail(WinHttpApiStatus::NoReply());
    ++hop_;

    if (cookiesOn_ && current_.SameOrigin(*target_)) {
        const std::string setHere = CollectReplyCookies(reply_.HeaderBlock());
        if (!setHere.empty()) MergeCookies(redirectCookies_, setHere);
    }
    // As browsers do: a 303, and a 301 or 302 after a POST, continue as a
    // GET; a GET goes on without the body it may have carried.
    if ((code == 303 && methodName_ != "HEAD") ||
        ((code == 301 || code == 302) && methodName_ == "POST")) {
        methodName_ = "GET";
    }
    if (methodName_ == "GET") sendBody_ = false;
    current_ = *next;
    if (!current_.SameOrigin(*target_) && serverCredentials_) {
        easy.Set(CURLOPT_USERNAME, static_cast<const char*>(nullptr));
        easy.Set(CURLOPT_PASSWORD, static_cast<const char*>(nullptr));
    }
    if (easy.Set(CURLOPT_URL, current_.ForCurl().c_str()) != CURLE_OK ||
        !easy.SetMethod(methodName_, BodyFor(options_, methodName_, sendBody_))) {
        return Fail(WinHttpApiStatus::RequestFailed());
    }
    return true;
}

void ApiExchange::Finish() {
    ended_ = true;
    const WinHttpApiRequestOptions& options = options_;
    // A body cut short keeps what arrived; the status line replaces this text below.
    if (readFailed_ && options.statusText) *options.statusText = WinHttpApiStatus::ReadFailed();
    const std::string& block = reply_.HeaderBlock();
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
    std::string& bytes = reply_.Body();
    result_ = DecodedText(bytes);
    if (options.replyBytes) *options.replyBytes = std::move(bytes);
    if (options.bodyComplete) *options.bodyComplete = !readFailed_;
    PumpEvents();
}

std::string ApiExchange::TakeResult() {
    return std::move(result_);
}

}  // namespace tovanu
