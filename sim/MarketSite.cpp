#include "sim/MarketSite.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "data/Charset.h"
#include "sim/FormFields.h"
#include "sim/HtmlText.h"

namespace tovanu::sim {

namespace {

using Json = nlohmann::ordered_json;

// The charset named here must match the bytes sent: kHtmlGbk goes with what GbkPage returns,
// kHtmlUtf8 with pages sent as they are written.
constexpr char kHtmlGbk[] = "text/html;charset=GBK";
constexpr char kHtmlUtf8[] = "text/html;charset=UTF-8";
constexpr char kJsonType[] = "application/json;charset=UTF-8";
constexpr char kSessionCookie[] = "cookie2";
// Also the name of the form field that ConsignPost compares with the session's token.
// ConsignFormFields spells the name out itself, so both must change together.
constexpr char kTokenCookie[] = "_tb_token_";
constexpr char kFullWidthComma[] = "\xEF\xBC\x8C";  // "，" in UTF-8

// One draw of the generator gives 16 digits of four bits each, so 40 digits take three draws and
// leave half of the last unused. The generator belongs to the thread, so callers need no lock.
std::string RandomHex(std::size_t digits) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    while (text.size() < digits) {
        std::uint64_t bits = generator();
        for (int i = 0; i < 16 && text.size() < digits; ++i, bits >>= 4)
            text += kHex[bits & 15];
    }
    return text;
}

// The text as the body of a script string literal in single or double
// quotes: backslashes and both quotes escaped, line breaks as \n and \r,
// and "</" broken up so the literal cannot end the script element.
std::string ScriptString(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '/':
                // A script reads "\/" as a plain "/", so the value of the literal does not change.
                out += i > 0 && text[i - 1] == '<' ? "\\/" : "/";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Keeps letters, digits and "-._~" and writes every other byte as %XX: "a b&c" becomes
// "a%20b%26c". The loop variable is unsigned because a negative char would be invalid for isalnum
// and for the table lookups.
std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The cookies of a Cookie header by name; the first of a name wins.
std::unordered_map<std::string, std::string> ParseCookies(std::string_view header) {
    std::unordered_map<std::string, std::string> cookies;
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view item = header.substr(start, end - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        const std::size_t equals = item.find('=');
        // An item without "=" is dropped. A repeated name is ignored by try_emplace, the opposite
        // of FormFields, where the last value counts.
        if (equals != std::string_view::npos) {
            cookies.try_emplace(std::string(item.substr(0, equals)),
                                std::string(item.substr(equals + 1)));
        }
        start = end + 1;
    }
    return cookies;
}

// The longest parent domain both hosts end in, with at least two labels.
std::string CommonParentDomain(std::string_view first, std::string_view second) {
    // A host without a dot still gives one label, so the size() - 1 further down cannot wrap below
    // zero.
    auto labels = [](std::string_view host) {
        std::vector<std::string_view> parts;
        std::size_t start = 0;
        for (std::size_t dot; (dot = host.find('.', start)) != std::string_view::npos;
             start = dot + 1) {
            parts.push_back(host.substr(start, dot - start));
        }
        parts.push_back(host.substr(start));
        return parts;
    };
    const auto a = labels(first), b = labels(second);
    std::size_t shared = 0;
    while (shared < a.size() && shared < b.size() &&
           a[a.size() - 1 - shared] == b[b.size() - 1 - shared]) {
        ++shared;
    }
    // A parent domain, never one of the hosts themselves.
    shared = std::min({shared, a.size() - 1, b.size() - 1});
    // shop.example.com and post.example.com share two labels and give ".example.com". a.com and
    // b.com share only "com", and the empty result makes OpenSession leave out the Domain
    // attribute.
    if (shared < 2) return {};
    std::string domain;
    for (std::size_t i = a.size() - shared; i < a.size(); ++i)
        domain += "." + std::string(a[i]);
    return domain;
}

// Text that is empty, zero or not all digits means page 1. The limit is tested before each digit
// is added, so value never exceeds 10,000,009 and fits any long.
long PageNumber(std::string_view text) {
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > 1'000'000) return 1;
        value = value * 10 + (c - '0');
    }
    return value < 1 ? 1 : value;
}

// Takes all three parts in UTF-8 and converts the finished page in one go. Whatever is inserted
// into the result afterwards must already be GBK, as the filler rows in ConsignForm are.
std::string GbkPage(std::string_view title, std::string_view head, std::string_view body) {
    return charset::Utf8ToGbk("<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>" +
                              std::string(title) + "</title>" + std::string(head) +
                              "</head>\n<body>" + std::string(body) + "</body></html>\n");
}

SiteReply Html(std::string body, const char* type = kHtmlGbk, int status = 200) {
    SiteReply reply;
    reply.status = status;
    reply.contentType = type;
    reply.body = std::move(body);
    return reply;
}

}  // namespace

// Without an order book the site gets an empty one of its own, so orders_ is never null.
// cookieDomain_ is computed from options_, which must therefore be declared before it in the
// class, since members are initialised in declaration order.
MarketSite::MarketSite(std::shared_ptr<MarketOrderBook> orders, MarketSiteOptions options)
    : orders_(orders ? std::move(orders) : std::make_shared<MarketOrderBook>()),
      options_(std::move(options)),
      cookieDomain_(CommonParentDomain(options_.tradeHost, options_.logisticsHost)) {
    // SoldOrders divides by the page size, so zero must not get through.
    if (options_.pageSize == 0) options_.pageSize = 15;
}

// A seller with a known login name replaces the old entry, password included; sessions already
// open under that name stay open.
void MarketSite::AddSeller(MarketSeller seller) {
    std::lock_guard lock(mutex_);
    for (MarketSeller& known : options_.sellers) {
        if (known.loginName == seller.loginName) {
            known = std::move(seller);
            return;
        }
    }
    options_.sellers.push_back(std::move(seller));
}

MarketFaults MarketSite::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void MarketSite::SetFaults(MarketFaults faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
    requestsSinceFaults_.clear();
    replacedCounts_.clear();
    holdCandidates_ = 0;
    slowCandidates_ = 0;
    lapsedOnce_ = false;
    ++faultsGeneration_;
}

std::optional<ReplacedReply> MarketSite::TakeReplacedReply(const MarketRequest& request) {
    std::lock_guard lock(mutex_);
    if (faults_.replacedReplies.empty()) return std::nullopt;
    const int count = ++replacedCounts_[request.method + " " + request.path];
    for (const ReplacedReply& replaced : faults_.replacedReplies) {
        if (replaced.method == request.method && replaced.path == request.path &&
            replaced.nth == count)
            return replaced;
    }
    return std::nullopt;
}

std::optional<unsigned> MarketSite::TakeReplyHold(std::string_view method, std::string_view path) {
    std::lock_guard lock(mutex_);
    const ReplyHold& hold = faults_.holdReply;
    if (hold.nth <= 0 || hold.method != method || hold.path != path) return std::nullopt;
    if (++holdCandidates_ != hold.nth) return std::nullopt;
    return faultsGeneration_;
}

std::chrono::milliseconds MarketSite::TakeSlowRequest(std::string_view method,
                                                      std::string_view path) {
    std::lock_guard lock(mutex_);
    const SlowRequest& slow = faults_.slowRequest;
    if (slow.nth <= 0 || slow.method != method || slow.path != path) return {};
    return ++slowCandidates_ == slow.nth ? slow.delay : std::chrono::milliseconds(0);
}

unsigned MarketSite::FaultsGeneration() const {
    std::lock_guard lock(mutex_);
    return faultsGeneration_;
}

std::optional<ReplyCut> MarketSite::TakeReplyCut(std::string_view method, std::string_view path) {
    std::lock_guard lock(mutex_);
    if (faults_.cutReplies.empty()) return std::nullopt;
    // Requests are counted per method and path, as in "GET /user/consign.htm", and only while some
    // cut is configured. A cut with nth 2 therefore hits the second such request after SetFaults
    // and no later one.
    const int count = ++requestsSinceFaults_[std::string(method) + " " + std::string(path)];
    for (const ReplyCut& cut : faults_.cutReplies) {
        if (cut.method == method && cut.path == path && cut.nth == count) return cut;
    }
    return std::nullopt;
}

// The client keeps its cookies, but their id is no longer known, so its next request is redirected
// to the login.
void MarketSite::LapseSessions() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

std::vector<Consignment> MarketSite::Consignments() const {
    std::lock_guard lock(mutex_);
    return consignments_;
}

// Counts every sold-orders reply since the site was created, repeated pages included.
std::size_t MarketSite::SoldPagesServed() const {
    std::lock_guard lock(mutex_);
    return soldPagesServed_;
}

// Logs in without the form and returns the cookies in the shape of a Cookie request header,
// "name=value; name=value", or the empty text when the name or password is wrong.
std::string MarketSite::LogIn(std::string_view loginName, std::string_view password) {
    {
        std::lock_guard lock(mutex_);
        const bool known = std::any_of(
            options_.sellers.begin(), options_.sellers.end(), [&](const MarketSeller& seller) {
                return seller.loginName == loginName && seller.password == password;
            });
        if (!known) return {};
    }
    // The lock has ended with the block above, because OpenSession takes the same mutex.
    std::string cookieText;
    OpenSession(std::string(loginName), &cookieText);
    return cookieText;
}

// Stores a new session under a random id and returns one Set-Cookie value per cookie. Earlier
// sessions of the same login stay valid, as each has its own id. When cookieText is given, the
// same cookies are appended there without their attributes.
std::vector<std::string> MarketSite::OpenSession(const std::string& loginName,
                                                 std::string* cookieText) {
    Session session{loginName, RandomHex(13)};
    const std::string id = RandomHex(32);
    std::string unb;
    {
        std::lock_guard lock(mutex_);
        // The serial makes the number differ from one session to the next, and it is advanced
        // under the lock so that two logins cannot get the same one.
        unb = std::to_string(2200000000ULL + nextSerial_++);
        sessions_[id] = session;
    }
    // With a shared parent domain a login on the logistics host is valid on the trade host too.
    // Without one the browser returns the cookies only to the host that set them.
    const std::string attributes =
        (cookieDomain_.empty() ? "" : "; Domain=" + cookieDomain_) + "; Path=/";
    const std::vector<std::pair<std::string, std::string>> cookies = {
        {kSessionCookie, id},          {"unb", unb},         {"sgcookie", "E1" + RandomHex(40)},
        {kTokenCookie, session.token}, {"t", RandomHex(32)},
    };
    std::vector<std::string> setCookies;
    for (const auto& [name, value] : cookies) {
        // The session cookies are out of reach of page scripts; the token and
        // the tracking id are not.
        const bool httpOnly = name != kTokenCookie && name != "t";
        setCookies.push_back(name + "=" + value + attributes + (httpOnly ? "; HttpOnly" : ""));
        if (cookieText) *cookieText += (cookieText->empty() ? "" : "; ") + name + "=" + value;
    }
    return setCookies;
}

// Returns a copy, so a request that has found its session can finish even if all sessions lapse
// meanwhile.
std::optional<MarketSite::Session> MarketSite::FindSession(const MarketRequest& request) const {
    const auto cookies = ParseCookies(request.cookieHeader);
    const auto id = cookies.find(kSessionCookie);
    if (id == cookies.end()) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto at = sessions_.find(id->second);
    if (at == sessions_.end()) return std::nullopt;
    return at->second;
}

SiteReply MarketSite::Handle(const MarketRequest& request) {
    if (const auto replaced = TakeReplacedReply(request)) {
        return Html(GbkPage("淘宝网", "",
                            replaced->body.empty()
                                ? "<div class=\"busy\">亲，系统繁忙，请稍后再试</div>"
                                : replaced->body));
    }
    const std::optional<Session> session = FindSession(request);
    if (request.host == options_.logisticsHost) {
        return Logistics(request, session ? &*session : nullptr);
    }
    if (request.host == options_.tradeHost) {
        if (!session) return RedirectToLogin(request);
        return Trade(request, *session);
    }
    return Html("unknown host", "text/plain", 404);
}

SiteReply MarketSite::RedirectToLogin(const MarketRequest& request) const {
    // Rebuilds the full address of the request so that the login can lead back to it.
    const std::string back = "https://" + request.host + request.path +
                             (request.query.empty() ? "" : "?" + request.query);
    SiteReply reply = Html({}, kHtmlUtf8, 302);
    // The address must be encoded: a bare "&" in its query would end the redirectURL field when
    // LoginForm parses it, and "p?a=1&b=2" would come back as "p?a=1".
    reply.headers.emplace_back("Location",
                               "https://" + options_.logisticsHost +
                                   "/member/login.jhtml?redirectURL=" + PercentEncode(back));
    return reply;
}

// A GET shows the form with the redirect target from the query in a hidden field; a POST reads the
// target back from that field. A failed login falls through to the same form with an error, so the
// target survives another try.
SiteReply MarketSite::LoginForm(const MarketRequest& request) {
    const FormFields query = FormFields::Parse(request.query);
    std::string error;
    std::string redirect = query.Value("redirectURL");
    if (request.method == "POST") {
        const FormFields form = FormFields::Parse(request.body);
        redirect = form.Value("redirectURL");
        const std::string name = form.Value("TPL_username");
        const std::string password = form.Value("TPL_password");
        bool known = false;
        {
            std::lock_guard lock(mutex_);
            known = std::any_of(options_.sellers.begin(), options_.sellers.end(),
                                [&](const MarketSeller& seller) {
                                    return seller.loginName == name && seller.password == password;
                                });
        }
        if (known) {
            // Back to the page that asked for the login, on one of the two hosts only.
            const bool ours = redirect.starts_with("https://" + options_.tradeHost + "/") ||
                              redirect.starts_with("https://" + options_.logisticsHost + "/");
            SiteReply reply = Html({}, kHtmlUtf8, 302);
            reply.headers.emplace_back(
                "Location",
                ours ? redirect : "https://" + options_.logisticsHost + "/user/logis_tools.htm");
            // Runs outside the lock above, which OpenSession takes for itself.
            for (std::string& cookie : OpenSession(name))
                reply.headers.emplace_back("Set-Cookie", std::move(cookie));
            return reply;
        }
        error = "<p class=\"error\">账号名或登录密码不正确</p>";
    }
    const std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>淘宝网 - 卖家登录</title>"
        "</head>\n<body><h1>卖家登录</h1>" +
        error +
        "<form method=\"post\" action=\"/member/login.jhtml\">"
        "<label>账号名 <input type=\"text\" name=\"TPL_username\"></label>"
        "<label>登录密码 <input type=\"password\" name=\"TPL_password\"></label>"
        "<input type=\"hidden\" name=\"redirectURL\" value=\"" +
        HtmlEscape(redirect) + "\"><button type=\"submit\">登录</button></form></body></html>\n";
    return Html(page, kHtmlUtf8);
}

SiteReply MarketSite::Logistics(const MarketRequest& request, const Session* session) {
    // Must come before the session check, or the login page would redirect to itself for ever.
    if (request.path == "/member/login.jhtml") return LoginForm(request);
    if (!session) return RedirectToLogin(request);
    if (request.path == "/user/logis_tools.htm") {
        const std::string page =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>物流工具 - 卖家中心"
            "</title>\n<script>var g_config = {appId: 12, assetsHost: \"//g.alicdn.com\", "
            "toolsUrl: \"/user/logis_tools.htm\"};</script>\n<script>\n"
            "  var AES_CONFIG = AES_CONFIG || {};\n  AES_CONFIG.appName = \"wuliu\";\n"
            "  AES_CONFIG.username = \"" +
            ScriptString(session->loginName) +
            "\";\n  AES_CONFIG.pageId = \"logis_tools\";\n</script>\n</head>\n<body><div "
            "id=\"header\">卖家中心 &gt; 物流工具</div><ul><li><a href=\"/user/"
            "order_list_new.htm\">发货</a></li><li><a href=\"/user/consign_setting.htm\">"
            "物流服务</a></li></ul></body></html>\n";
        return Html(page, kHtmlUtf8);
    }
    if (request.path == "/user/consign.htm") {
        return request.method == "POST" ? ConsignPost(request, *session)
                                        : ConsignForm(request, *session);
    }
    return Html(GbkPage("页面不存在", "", "<p>页面不存在</p>"), kHtmlGbk, 404);
}

SiteReply MarketSite::Trade(const MarketRequest& request, const Session& session) {
    if (request.path == "/trade/itemlist/asyncSold.htm") return SoldOrders(request);
    if (request.path == "/trade/detail/trade_order_detail.htm") return OrderDetail(request);
    if (request.path == "/trade/itemlist/list_sold_items.htm") {
        std::size_t total = 0;
        // A count of 0 returns no orders and only fills in the total.
        orders_->AwaitingShipment(0, 0, &total);
        return Html(GbkPage(
            "已卖出的宝贝",
            "<script>var sellerNick = \"" + ScriptString(session.loginName) + "\";</script>",
            "<h1>已卖出的宝贝</h1><p>等待发货：" + std::to_string(total) +
                " 笔</p><div id=\"sold-list\"></div>"));
    }
    return Html(GbkPage("页面不存在", "", "<p>页面不存在</p>"), kHtmlGbk, 404);
}

SiteReply MarketSite::SoldOrders(const MarketRequest& request) {
    const FormFields form =
        FormFields::Parse(request.method == "POST" ? request.body : request.query);
    long page = PageNumber(form.Value("prePageNo"));
    MarketFaults faults;
    {
        std::lock_guard lock(mutex_);
        faults = faults_;
    }
    if (faults.stuckPage > 0 && page > faults.stuckPage) page = faults.stuckPage;

    std::size_t total = 0;
    const std::size_t size = options_.pageSize;
    const std::vector<MarketOrder> orders =
        orders_->AwaitingShipment(static_cast<std::size_t>(page - 1) * size, size, &total);
    Json reply;
    reply["page"] = {{"currentPage", page},
                     {"pageSize", size},
                     {"prePageNo", page},
                     {"totalNumber", total},
                     {"totalPage", (total + size - 1) / size}};
    Json list = Json::array();
    for (const MarketOrder& order : orders) {
        list.push_back({{"id", order.orderNumber},
                        {"orderInfo", {{"id", order.orderNumber}, {"createTime", "2026-12-01"}}},
                        {"buyer", {{"nick", order.name}}},
                        {"statusInfo", {{"text", "买家已付款"}}},
                        {"payInfo", {{"actualFee", "1.00"}}}});
    }
    reply["mainOrders"] = std::move(list);
    reply["query"] = {{"orderStatus", form.Value("orderStatus")}, {"pageNum", 1}};

    std::lock_guard lock(mutex_);
    ++soldPagesServed_;
    if (faults_.lapseAfterSoldPages > 0 &&
        soldPagesServed_ >= static_cast<std::size_t>(faults_.lapseAfterSoldPages) &&
        !(faults_.lapseOnce && lapsedOnce_)) {
        sessions_.clear();
        lapsedOnce_ = true;
    }
    SiteReply answer;
    answer.contentType = kJsonType;
    answer.body = reply.dump(-1, ' ', true, Json::error_handler_t::replace);
    return answer;
}

// Four parts divided by full-width commas: name, mobile, region with street, and postcode. Only
// the third contains spaces added here, between province, city, district and street.
std::string MarketSite::DetailAddress(const MarketOrder& order) {
    return order.name + kFullWidthComma + order.mobile + kFullWidthComma + order.province + " " +
           order.city + " " + order.district + " " + order.street + kFullWidthComma +
           order.postcode;
}

// Puts the order's data into the page as a JSON text inside a script string, so a reader has to
// undo the script escapes first and the JSON escapes second. An unknown number gives an error page
// that still has status 200.
SiteReply MarketSite::OrderDetail(const MarketRequest& request) {
    const std::string number = FormFields::Parse(request.query).Value("biz_order_id");
    const std::optional<MarketOrder> order = orders_->Find(number);
    if (!order) {
        return Html(GbkPage("订单详情", "", "<p class=\"error\">订单不存在或无权查看</p>"));
    }
    Json data;
    data["mainOrder"] = {{"id", order->orderNumber}, {"statusInfo", {{"text", "买家已付款"}}}};
    // The buyer's message holds double quotes, a backslash and single quotes, so both layers of
    // escaping are put to use on every order.
    data["tabs"] = Json::array(
        {{{"id", "basic"},
          {"title", "订单信息"},
          {"content",
           {{"address", DetailAddress(*order)}, {"buyerMessage", "请尽快发货 \"谢谢\" \\ 'ok'"}}}},
         {{"id", "logistics"}, {"title", "物流信息"}}});
    // Non-ASCII as \u escapes inside the JSON, then escaped once more as the
    // body of a single-quoted script string.
    const std::string json = data.dump(-1, ' ', true, Json::error_handler_t::replace);
    std::string script = "var data = JSON.parse('" + ScriptString(json) + "');";
    bool cut = false;
    {
        std::lock_guard lock(mutex_);
        cut = !faults_.cutDetailOf.empty() && faults_.cutDetailOf == order->orderNumber;
    }
    // Half of the statement goes, including its closing quote, while the HTML around it stays
    // complete. The script is pure ASCII by now, so the cut cannot split a character before the
    // conversion to GBK.
    if (cut) script.resize(script.size() / 2);
    return Html(GbkPage("订单详情",
                        "<script>var detailConfig = {fromSold: true};</script>\n<script>\n" +
                            script + "\n</script>",
                        "<div id=\"detail\">订单号：" + HtmlEscape(order->orderNumber) + "</div>"));
}

// Builds the fields of the shipping form for one order. A value of nullopt makes ConsignForm write
// an input without a value attribute, which differs from an empty value. Several values carry
// quotes, "&", "+" or spaces, so they come through intact only if a client undoes the HTML escapes
// and encodes the form properly.
std::vector<FormField> MarketSite::ConsignFormFields(const MarketOrder& order,
                                                     std::string_view token) {
    const std::string region = order.province + " " + order.city + " " + order.district;
    const std::string full = region + " " + order.street;
    // Positions matter: the reversal at the end turns round indexes 10 to 39, here receiverDetail
    // to splitFlag, so adding or removing an entry shifts what it covers, and the list must keep
    // at least 40. The first tradeId, at index 3, lies outside that range and stays ahead of the
    // second one.
    std::vector<FormField> fields = {
        {"source", "sold"},
        {"callUrl", "//trade.taobao.com/trade/itemlist/list_sold_items.htm?a=1&b=2"},
        {"_tb_token_", std::string(token)},
        {"tradeId", order.orderNumber},
        {"taobaoTradeId", order.orderNumber},
        {"branchName", std::nullopt},
        {"branchCode", ""},
        {"courierName", "张 师傅"},
        {"courierId", "0"},
        {"cpName", "中通快递"},
        {"receiverDetail", order.street},
        {"receiverZipCode", order.postcode},
        {"receiverProvince", order.province},
        {"receiverCity", order.city},
        {"receiverDistrict", order.district},
        {"receiverContactName", order.name + " \"收\" & 'co'"},
        {"receiverTown", std::nullopt},
        {"receiverPhone", ""},
        {"receiverMobilePhone", order.mobile},
        {"fetcherContactName", "义乌礼品仓"},
        {"fetcherPhone", "0579-85000000"},
        {"fetcherMobilephone", "13800000001"},
        {"addressFull", full},
        {"fetcherZipCode", "322000"},
        {"isOverSea", "false"},
        {"flag", "1"},
        {"forwardFlag", ""},
        {"province", order.province},
        {"event_submit_do_nosheet_consign", "1"},
        {"event_submit_do_dummy", "1"},
        {"event_submit_do_cod_consign", "1"},
        {"event_submit_do_store_consign", std::nullopt},
        {"event_submit_do_refresh_address", "1"},
        {"event_submit_do_refresh_store", "1"},
        {"event_submit_do_store_cod_consign", "1"},
        {"event_submit_do_refresh_address_ensured", "1"},
        {"event_submit_do_submit_oversea", "提交 海外+订单"},
        {"offlineNewFlag", "true"},
        {"companyId", ""},
        {"splitFlag", "false"},
        {"orderGoodsListSize", "1"},
        {"_fmw.n._0.g", "礼品 1件"},
        {"initialWeightOld", "0.5"},
        {"companyName", "中通快递"},
    };
    // The address blocks of the form: sender (r), pickup (f) and return (re)
    // address, each field a piece of the address.
    const char* rKeys[] = {"count", "c",  "p",  "ci", "d",   "to", "i", "di", "coun",
                           "adr",   "dd", "ad", "z",  "ddd", "ph", "b", "t",  "mo"};
    // The key "ddd" is the one field of this block without a value attribute; the others get their
    // own key and the region, as in "c-" followed by province, city and district.
    for (const char* key : rKeys) {
        fields.emplace_back(std::string("_fmw.r._0.") + key,
                            std::string(key) == "ddd"
                                ? std::nullopt
                                : std::optional<std::string>(std::string(key) + "-" + region));
    }
    const char* fKeys[] = {"co", "coun", "c",  "p", "ci", "cou", "adr", "dd", "ad",
                           "z",  "ddd",  "ph", "b", "t",  "m",   "f",   "fe"};
    for (const char* key : fKeys)
        fields.emplace_back(std::string("_fmw.f._0.") + key, std::string("f ") + key + " 仓库");
    const char* reKeys[] = {"co", "coun", "c",   "p",  "ci", "cou", "adr",
                            "ad", "z",    "ddd", "ph", "b",  "t",   "m"};
    // The value already contains "&amp;" as plain text. ConsignForm escapes it again, so a reader
    // must unescape exactly once to get it back.
    for (const char* key : reKeys)
        fields.emplace_back(std::string("_fmw.re._0.") + key, std::string(key) + "=退货&amp;");
    fields.emplace_back("_fmw.re._0.dd", "退货 地址-1.A_b");
    // Fields the client does not copy, and a second tradeId that it must not
    // take (the first of a name counts).
    fields.emplace_back("unlistedField", "x");
    fields.emplace_back("tradeId", "999");
    // Absent from the page: courierMobile, receiverTelePhone,
    // event_submit_do_online_consign and _fmw.f._0.fet.
    // Listed in an order of the page's own, not the client's.
    std::reverse(fields.begin() + 10, fields.begin() + 40);
    return fields;
}

SiteReply MarketSite::ConsignForm(const MarketRequest& request, const Session& session) {
    const std::string number = FormFields::Parse(request.query).Value("trade_id");
    const std::optional<MarketOrder> order = orders_->Find(number);
    if (!order || order->state != MarketOrderState::kAwaitingShipment) {
        return Html(GbkPage("发货", "",
                            "<div class=\"error\">订单 " + HtmlEscape(number) +
                                " 当前状态不能发货，请到已卖出的宝贝中查看</div>"));
    }
    std::string form =
        "<form id=\"consignForm\" method=\"post\" action=\"/user/consign.htm?"
        "trade_id=" +
        HtmlEscape(number) + "\">\n";
    std::size_t index = 0;
    for (const auto& [name, value] : ConsignFormFields(*order, session.token)) {
        const char* type = index++ % 3 == 0 ? "text" : "hidden";
        form += "<input type=\"" + std::string(type) + "\" name=\"" + HtmlEscape(name) + "\"" +
                (value ? " value=\"" + HtmlEscape(*value) + "\"" : std::string()) + ">\n";
    }
    for (std::size_t i = 0; i < options_.extraFormFields; ++i) {
        form += "<input type=\"hidden\" name=\"extra" + std::to_string(i) + "\" value=\"" +
                std::to_string(i) + "\">\n";
    }
    form +=
        "<button type=\"submit\" name=\"event_submit_do_offline_consign\" value=\"1\">"
        "自己联系物流</button></form>\n";
    const std::string head = "<script>\nvar consignConfig = {tab: \"offline\"};\nvar orderId = \"" +
                             ScriptString(number) + "\";\nvar isNewConsign = true;\n</script>";
    std::string page = GbkPage("发货 - 卖家中心", head, "<h1>发货</h1>" + form);
    if (page.size() < options_.formMinimumBytes) {
        // Filler rows before the closing tags, as a long page of order rows.
        std::string filler;
        for (std::size_t row = 0; page.size() + filler.size() < options_.formMinimumBytes; ++row) {
            filler += charset::Utf8ToGbk("<tr class=\"row\"><td class=\"c1\">商品 " +
                                         std::to_string(row) +
                                         "</td><td><span class=\"price\">1.00</span> 元</td>"
                                         "<td><a href=\"/item.htm?id=" +
                                         std::to_string(row) + "\">查看详情</a></td></tr>\n");
        }
        const std::size_t at = page.rfind("</body>");
        page.insert(at, "<table class=\"goods\">" + filler + "</table>");
    }
    return Html(std::move(page));
}

SiteReply MarketSite::ConsignPost(const MarketRequest& request, const Session& session) {
    Consignment consignment;
    consignment.tradeId = FormFields::Parse(request.query).Value("trade_id");
    consignment.body = request.body;
    const FormFields form = FormFields::Parse(request.body);
    consignment.tokenMatched = form.Get(kTokenCookie) == session.token;
    consignment.mailNo = charset::GbkToUtf8(form.Value("mailNo"));
    consignment.companyCode = charset::GbkToUtf8(form.Value("companyCode"));
    const bool offline = form.Value("event_submit_do_offline_consign") == "1";
    const MarketFaults faults = Faults();
    std::string problem;
    if (!faults.refuseConsignments.empty()) {
        problem = faults.refuseConsignments;
    } else if (std::find(faults.refuseConsignmentOf.begin(), faults.refuseConsignmentOf.end(),
                         consignment.tradeId) != faults.refuseConsignmentOf.end()) {
        problem = kRefusedConsignmentText;
    } else if (!consignment.tokenMatched) {
        problem = "页面已过期，请刷新后重试";
    } else if (!offline || consignment.mailNo.empty() || consignment.companyCode.empty()) {
        problem = "请填写运单号和物流公司";
    } else if (!orders_->MarkShipped(consignment.tradeId, consignment.mailNo,
                                     consignment.companyCode)) {
        problem = "该订单当前状态不能发货";
    }
    consignment.accepted = problem.empty();
    {
        std::lock_guard lock(mutex_);
        consignments_.push_back(consignment);
        if (faults.lapseAfterConsignments > 0 &&
            consignments_.size() >= static_cast<std::size_t>(faults.lapseAfterConsignments)) {
            sessions_.clear();
        }
    }
    return Html(GbkPage("发货结果", "",
                        problem.empty() ? "<div class=\"success\">发货成功！运单号：" +
                                              HtmlEscape(consignment.mailNo) + "</div>"
                                        : "<div class=\"error\">" + problem + "</div>"));
}

}  // namespace tovanu::sim
