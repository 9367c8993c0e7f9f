/*
 * Answers the requests of a simulated member site: a signed JSON API under /Api/ and /Apidh/, and
 * an HTML member centre with cookie sessions. Handle is the way in: it waits out a configured API
 * delay, takes the mutex, issues the tracking numbers that are due and then picks the handler by
 * path. PlaceOrder charges a member and appends to one order vector, which the order query, the
 * centre page and the export all read. The private helpers that touch members, orders or sessions
 * take no lock and rely on their caller holding it. The public setters change prices, delays and
 * reply faults between requests under that same mutex.
 */
#include "sim/MemberSite.h"

#include <thread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_set>

#include "data/Charset.h"
#include "data/Encoding.h"
#include "sim/HtmlText.h"

namespace tovanu::sim {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kSessionCookie[] = "PHPSESSID";
constexpr char kJsonType[] = "application/json; charset=utf-8";
constexpr char kHtmlType[] = "text/html; charset=utf-8";

// Replacements are not scanned again, so `to` may contain `from`. `from` must not be empty: the
// search would then match at the same position forever.
std::string ReplaceBytes(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
         start = at + from.size()) {
        out.append(text.substr(start, at - start)).append(to);
    }
    out.append(text.substr(start));
    return out;
}

// JSON as a PHP site's json_encode writes it: non-ASCII as \u escapes and
// "/" as "\/". Bytes that are not UTF-8 become U+FFFD instead of failing.
std::string PhpJson(const Json& value) {
    // The `true` makes the output pure ASCII, and the indent of -1 keeps it on one line.
    const std::string text = value.dump(-1, ' ', true, Json::error_handler_t::replace);
    // Escaping the finished text works because a "/" can occur in JSON only inside a string:
    // "2024/5" becomes "2024\/5" and no structure is touched.
    return ReplaceBytes(text, "/", "\\/");
}

// PHP's trim(): spaces, tabs, CR, LF, NUL and vertical tabs at both ends,
// plus the ideographic space U+3000 that pasted Chinese text carries.
std::string_view TrimSite(std::string_view value) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '\x0B';
    };
    // Both kinds of space are tried on each round, so a mix such as tab, U+3000, space is stripped
    // whatever the order. One pass per kind would stop at the first change.
    for (;;) {
        if (!value.empty() && isSpace(value.front())) {
            value.remove_prefix(1);
        } else if (value.starts_with(kIdeographicSpace)) {
            value.remove_prefix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    // The three bytes of U+3000 are compared as a whole, since cutting single bytes from the end
    // could split another UTF-8 character.
    for (;;) {
        if (!value.empty() && isSpace(value.back())) {
            value.remove_suffix(1);
        } else if (value.ends_with(kIdeographicSpace)) {
            value.remove_suffix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    // The result is a view into the caller's text and must not outlive it.
    return value;
}

// PHP's explode(): every piece, empty ones included.
std::vector<std::string> Explode(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // The rest after the last separator is a piece too, so the result has at least one
        // element: "a,,b" gives "a", "", "b", and an empty text gives one empty piece.
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Lines split at LF, each without its CR.
std::vector<std::string> Lines(std::string_view text) {
    // Blank lines stay in the result, so index + 1 is the line number in the text; PlaceOrder's
    // messages count on that.
    std::vector<std::string> lines = Explode(text, '\n');
    for (auto& line : lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return lines;
}

// False for an empty text, and for signs, spaces or full-width digits. Callers check with this
// before atoi or atoll, which would accept such input or read it as 0.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Uses localtime_r because localtime's shared result could be overwritten by another thread. A
// result that does not fit the 64 bytes makes strftime return 0, which gives an empty text.
std::string LocalTimeText(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

// "2024-5-1 8:5:00" (leading zeros optional, seconds optional) as a time,
// read as local time; nullopt when it is not such a text.
std::optional<std::time_t> ParseSiteTime(std::string_view text) {
    text = TrimSite(text);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto date = Explode(text.substr(0, space), '-');
    // The second trim allows several spaces between date and clock.
    const auto clock = Explode(TrimSite(text.substr(space + 1)), ':');
    if (date.size() != 3 || clock.size() < 2 || clock.size() > 3) return std::nullopt;
    int values[6] = {0, 0, 0, 0, 0, 0};
    // Indexes 0 to 2 read the date, later ones the clock: "2024-5-1 8:05" fills {2024, 5, 1, 8, 5}
    // and leaves the seconds at 0.
    for (std::size_t i = 0; i < 3 + clock.size(); ++i) {
        const std::string& piece = i < 3 ? date[i] : clock[i - 3];
        // At most four digits per piece keeps atoi far from overflow, and digits alone rule out
        // negative values, so the range check below needs no lower bound for the clock.
        if (!AllDigits(piece) || piece.size() > 4) return std::nullopt;
        values[i] = std::atoi(piece.c_str());
    }
    const auto [year, month, day, hour, minute, second] = values;
    // The day is checked against 31 whatever the month; mktime carries the excess over, so
    // 2024-2-31 is read as 2 March 2024.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets the library decide whether daylight saving time applied at that moment; a fixed 0
    // would shift summer times by an hour in zones that have it.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

// The value of one cookie in a Cookie header, or the empty text.
std::string CookieValue(std::string_view header, std::string_view name) {
    // Items are trimmed because browsers separate cookies with "; ". The first cookie of that name
    // wins, and further "=" signs stay part of its value.
    for (const auto& item : Explode(header, ';')) {
        const std::string_view trimmed = TrimSite(item);
        const std::size_t equals = trimmed.find('=');
        if (equals != std::string_view::npos && trimmed.substr(0, equals) == name) {
            // Copied into a string because the view points into a piece that dies with the loop.
            return std::string(trimmed.substr(equals + 1));
        }
    }
    return {};
}

std::string NewSessionId() {
    // The generator is shared by the whole process, so it has a lock of its own; a site's mutex
    // would not cover two sites in one program.
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    // Two 64-bit values of 16 hex digits each, plus the terminating NUL: 33 bytes.
    char buffer[33];
    std::snprintf(buffer, sizeof buffer, "%016llx%016llx",
                  static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return buffer;
}

// Pads but never cuts: 42 at width 7 gives "0000042", while a number longer than the width comes
// back whole.
std::string ZeroPad(long long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// A tracking number in the shape the courier uses.
std::string TrackingNumber(std::string_view courier, long long serial) {
    // The large base fixes the leading digits and the serial counts up from it, so different
    // serials give different numbers for one courier. For ZTO, serial 1 gives "7" + "31400000001",
    // twelve characters.
    if (courier == "ZTO") return "7" + ZeroPad(31400000000LL + serial, 11);
    if (courier == "YTO") return "YT" + ZeroPad(2718000000000LL + serial, 13);
    if (courier == "YUNDA") return "43" + ZeroPad(16180000000LL + serial, 11);
    if (courier == "STO") return "77" + ZeroPad(1414000000LL + serial, 10);
    // Any other courier code gets twelve plain digits, such as 100000000001 for serial 1.
    return ZeroPad(100000000000LL + serial, 12);
}

SiteReply HtmlReply(std::string body, int status = 200) {
    SiteReply reply;
    reply.status = status;
    reply.contentType = kHtmlType;
    reply.body = std::move(body);
    return reply;
}

SiteReply Redirect(std::string location) {
    SiteReply reply = HtmlReply("", 302);
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

// Escapes the title itself, so callers pass plain text. It leaves the body element open, and the
// page must end with kPageEnd.
std::string PageStart(std::string_view title) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title></head><body>\n";
}

constexpr char kPageEnd[] = "</body></html>\n";

}  // namespace

// What the site keeps for a member beyond the seeded data. lastBatch is the batch number of the
// latest PlaceOrder call, 0 while the member has placed nothing.
struct MemberSite::MemberState {
    SimMember data;
    int lastBatch = 0;
};

// With a shared order book passed in, the seed's own marketOrders are ignored; only a null pointer
// makes the site build a private book from them.
MemberSite::MemberSite(SimSeed seed, std::shared_ptr<MarketOrderBook> marketOrders,
                       MemberSiteOptions options)
    : options_(options),
      giftTypes_(std::move(seed.giftTypes)),
      dhGiftTypes_(std::move(seed.dhGiftTypes)),
      marketOrders_(marketOrders ? std::move(marketOrders)
                                 : std::make_shared<MarketOrderBook>(seed.marketOrders)) {
    for (auto& member : seed.members) {
        members_.push_back(std::make_unique<MemberState>(MemberState{std::move(member), 0}));
    }
}

MemberSite::~MemberSite() {
    closing_ = true;
}

// The origin goes in front of /Order/export.xls in the centre page's link, so the download can be
// pointed at another host or port.
void MemberSite::SetExportOrigin(std::string origin) {
    std::lock_guard lock(mutex_);
    exportOrigin_ = std::move(origin);
}

// An empty onlyPath delays the whole API, otherwise only requests for exactly that path wait. A
// delay of zero or less turns waiting off.
void MemberSite::SetApiDelay(std::chrono::milliseconds delay, std::string onlyPath) {
    {
        std::lock_guard lock(mutex_);
        apiDelayPath_ = std::move(onlyPath);
    }
    apiDelayMs_ = delay.count();
    // Changed last: a request already waiting in HoldApiReply notices the new generation and stops
    // waiting, even when the new delay is longer.
    ++apiDelayGeneration_;
}

// False only when the client has gone, in which case the request must not be handled. The end of
// the delay, a changed setting and a closing site all return true.
bool MemberSite::HoldApiReply(const SiteRequest& request) {
    const long long delay = apiDelayMs_;
    if (delay <= 0) return true;
    {
        // The lock covers just the path comparison and is released before the sleep, so other
        // requests go on meanwhile.
        std::lock_guard lock(mutex_);
        if (!apiDelayPath_.empty() && request.path != apiDelayPath_) return true;
    }
    const unsigned generation = apiDelayGeneration_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    while (std::chrono::steady_clock::now() < until && !closing_ &&
           generation == apiDelayGeneration_) {
        // Polled every 5 ms, so a client that hangs up is noticed long before a delay of seconds
        // ends. The callback may be unset, and then the wait simply runs out.
        if (request.clientGone && request.clientGone()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The time is hashed as the text that was sent, not as a number, so "0170" and "170" sign
// differently. The inner digest lets a client sign with the password's hash instead of the
// password.
std::string MemberSite::Sign(std::string_view userName, std::string_view password,
                             std::string_view time) {
    return Md5Hex(std::string(userName) + Md5Hex(password) + std::string(time));
}

SiteReply MemberSite::Handle(const SiteRequest& request) {
    // Waiting comes before the mutex is taken; sleeping under it would stall requests from other
    // clients and the setters too.
    if ((request.path.starts_with("/Api/") || request.path.starts_with("/Apidh/")) &&
        !HoldApiReply(request)) {
        // The request is dropped unhandled, so an order whose client hung up during the delay is
        // neither placed nor charged.
        return Refusal("client closed the connection", 499);
    }
    std::lock_guard lock(mutex_);
    // Run before dispatch so that whatever page or query follows sees the tracking numbers that
    // have fallen due.
    AdvanceOrders();
    // Checked before any parsing, because a receipt list cut off in transit could still look like
    // a valid, shorter order.
    if (request.bodyIncomplete) return Refusal("请求数据过大或不完整", 413);
    const std::string& path = request.path;
    if (path.starts_with("/Api/") || path.starts_with("/Apidh/")) return HandleApi(request);
    if (path == "/Login/index.html") {
        if (request.method == "POST") return CentreLogin(request);
        return HtmlReply(PageStart("会员登录") +
                         "<form method=\"post\" action=\"/Login/index.html\">\n"
                         "<p>用户名 <input name=\"username\"></p>\n"
                         "<p>密码 <input name=\"password\" type=\"password\"></p>\n"
                         "<p><button type=\"submit\">登录</button></p>\n</form>\n" +
                         kPageEnd);
    }
    if (path == "/Login/logout.html") {
        // Only the server side forgets the session; the browser keeps its cookie, which then
        // matches nothing.
        sessions_.erase(CookieValue(request.cookieHeader, kSessionCookie));
        return Redirect("/");
    }
    if (path == "/" || path == "/index.html") return CentrePage(request);
    if (path == "/Order/export.xls") return CentreExport(request);
    return HtmlReply(PageStart("404") + "<p>页面不存在</p>\n" + kPageEnd, 404);
}

// Affects the signed API alone; cookie sessions of the member centre go on. Clearing lapseRefused_
// makes the next correctly signed call fail, even a login. HandleApi lifts the lapse.
void MemberSite::LapseLogins() {
    std::lock_guard lock(mutex_);
    lapsed_ = true;
    lapseRefused_ = false;
}

bool MemberSite::LoginsLapsed() const {
    std::lock_guard lock(mutex_);
    return lapsed_;
}

SiteReply MemberSite::Refusal(std::string_view message, int httpStatus) const {
    Json reply;
    // The status is sent as the text "0" or the number 0, depending on the option, so a client can
    // be tried against both forms. Status does the same for success.
    reply["status"] = options_.statusAsText ? Json("0") : Json(0);
    reply["msg"] = message;
    SiteReply site;
    site.status = httpStatus;
    site.contentType = kJsonType;
    site.body = PhpJson(reply);
    return site;
}

namespace {

Json Status(bool asText) {
    return asText ? Json("1") : Json(1);
}

SiteReply JsonBody(const Json& value) {
    SiteReply reply;
    reply.contentType = kJsonType;
    reply.body = PhpJson(value);
    return reply;
}

}  // namespace

// Checks run from general to specific: path, method, parameters, clock, signature, lapse. Handlers
// therefore start with a known member and a verified token.
SiteReply MemberSite::HandleApi(const SiteRequest& request) {
    const std::string& path = request.path;
    static const char* const kEndpoints[] = {
        "/Api/userinfo", "/Api/lipin_info",        "/Apidh/dh_info",           "/Api/get_address",
        "/Api/order_sn", "/Api/immediately_order", "/Apidh/immediately_order", "/Api/get_order",
    };
    // This list also guards the last return below, which hands whatever is left to QueryOrders. A
    // path added here needs its own branch there as well.
    if (std::find(std::begin(kEndpoints), std::end(kEndpoints), path) == std::end(kEndpoints)) {
        return Refusal("接口不存在", 404);
    }
    if (request.method != "POST") return Refusal("请求方式错误");

    const FormFields form = FormFields::Parse(request.body);
    const auto userName = form.Get("username");
    const auto token = form.Get("token");
    const auto time = form.Get("time");
    if (!userName || userName->empty() || !token || !time) return Refusal("缺少签名参数");
    // Twelve digits at most, so atoll cannot overflow and the subtraction stays in range.
    if (!AllDigits(*time) || time->size() > 12) return Refusal("时间参数错误");
    // The difference counts both ways: with a window of 300, a client clock 299 seconds fast or
    // slow passes, and 301 is refused.
    const long long skew = std::llabs(std::atoll(time->c_str()) - std::time(nullptr));
    if (skew > options_.timeWindow.count()) return Refusal("请求已过期，请检查电脑时间");
    MemberState* member = FindState(*userName);
    // The null test must come first, as the signature is computed from the member's stored
    // password. Unknown user and wrong token share one answer.
    if (member == nullptr || *token != Sign(member->data.userName, member->data.password, *time)) {
        return Refusal(path == "/Api/userinfo" ? "用户名或密码错误" : "签名验证失败，请重新登录");
    }

    // The first call after a lapse is refused whatever its path; from then on only /Api/userinfo
    // gets through and ends the lapse. So get_order fails, userinfo succeeds, get_order works
    // again. If userinfo comes first, it fails once and succeeds on the second try.
    if (lapsed_) {
        if (path != "/Api/userinfo" || !lapseRefused_) {
            lapseRefused_ = true;
            return Refusal("签名验证失败，请重新登录");
        }
        lapsed_ = false;
    }
    if (path == "/Api/userinfo") return Login(*member);
    if (path == "/Api/lipin_info") return GiftTypes(*member, false);
    if (path == "/Apidh/dh_info") return GiftTypes(*member, true);
    if (path == "/Api/get_address") return SenderAddresses(*member);
    if (path == "/Api/order_sn") return LookupOrders(form);
    if (path == "/Api/immediately_order") return PlaceOrder(*member, form, false);
    if (path == "/Apidh/immediately_order") return PlaceOrder(*member, form, true);
    return QueryOrders(*member, form);
}

// Creates no session: the reply only reports the account, and each later API call must carry its
// own signature.
SiteReply MemberSite::Login(MemberState& member) {
    Json reply;
    reply["status"] = Status(options_.statusAsText);
    reply["msg"] = "登录成功";
    reply["info"] = {{"username", member.data.userName},
                     {"balance", FormatYuan(member.data.balance)},
                     {"level", member.data.level}};
    return JsonBody(reply);
}

// The flag picks one of two separate gift lists. The default id reported with either is the one
// PlaceOrder last stored, whichever list that gift came from.
SiteReply MemberSite::GiftTypes(MemberState& member, bool dh) {
    Json list = Json::array();
    for (const auto& gift : dh ? dhGiftTypes_ : giftTypes_) {
        list.push_back({{"item_id", gift.id},
                        {"lipin", gift.name},
                        {"price", FormatYuan(gift.price)},
                        {"faddress", gift.origin}});
    }
    Json reply;
    reply["status"] = Status(options_.statusAsText);
    reply["msg"] = "获取成功";
    reply["lipin_in"] = member.data.defaultGiftId;
    reply["list"] = std::move(list);
    return JsonBody(reply);
}

SiteReply MemberSite::SenderAddresses(MemberState& member) {
    Json list = Json::array();
    for (const auto& address : member.data.addresses) {
        list.push_back({{"address_id", address.id},
                        {"consignee", address.consignee},
                        {"mobile", address.mobile},
                        {"province", address.province},
                        {"city", address.city},
                        {"district", address.district},
                        {"address", address.address},
                        {"zipcode", address.zipcode}});
    }
    Json reply;
    reply["status"] = Status(options_.statusAsText);
    reply["msg"] = "获取成功";
    // The preselected address: the seeded one until an order succeeds, then the address that order
    // used.
    reply["address_in"] = member.data.defaultAddressId;
    reply["list"] = std::move(list);
    return JsonBody(reply);
}

SiteReply MemberSite::LookupOrders(const FormFields& form) {
    if (form.Value("is_type") != "1") return Refusal("参数错误：is_type");
    // Order numbers may be separated by line breaks, spaces, tabs or commas.
    const std::string numbersText = ReplaceBytes(form.Value("order_sn"), "，", ",");
    std::vector<std::string> numbers;
    std::unordered_set<std::string> seen;
    std::string current;
    // The added line break ends the last number, which would otherwise be left in `current`. The
    // full-width comma was turned into "," beforehand because this loop looks at single bytes.
    // "12，12 34" yields 12 and 34.
    for (const char c : numbersText + "\n") {
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t' && c != ',') {
            current += c;
            continue;
        }
        if (!current.empty() && seen.insert(current).second) {
            numbers.push_back(current);
            // Counts distinct numbers, so repeats do not use up the limit. It is tested after the
            // insertion: exactly the maximum is accepted, one more is refused.
            if (numbers.size() > options_.maxLookupNumbers) {
                return Refusal("一次最多识别" + std::to_string(options_.maxLookupNumbers) +
                               "个订单号");
            }
        }
        current.clear();
    }
    if (numbers.empty()) return Refusal("请输入订单号");

    // The address text sent keeps its lines; each found order adds one line
    // unless a line with that order number is already there.
    std::vector<std::string> lines;
    std::unordered_set<std::string> listed;
    for (const auto& line : Lines(TrimSite(form.Value("address")))) {
        if (TrimSite(line).empty()) continue;
        lines.push_back(line);
        // Only a line with four comma-separated fields names an order, in its fourth field. Other
        // lines are kept as they are but do not stop an order from being added.
        const auto fields = Explode(TrimSite(line), ',');
        if (fields.size() == 4) listed.emplace(TrimSite(fields[3]));
    }
    int found = 0;
    std::vector<std::string> missing;
    for (const auto& number : numbers) {
        const auto order = marketOrders_->Find(number);
        if (!order) {
            missing.push_back(number);
            continue;
        }
        // Counted before the duplicate test, so an order whose line is already in the text still
        // counts as recognised and a repeated lookup succeeds.
        ++found;
        if (!listed.insert(number).second) continue;
        // Exactly the shape PlaceOrder parses: name, mobile, a space-separated address and the
        // order number, four fields in all. Change both together.
        lines.push_back(order->name + "," + order->mobile + "," + order->province + " " +
                        order->city + " " + order->district + " " + order->street + "," + number);
    }
    std::string missingText;
    for (const auto& number : missing)
        missingText += (missingText.empty() ? "" : ",") + number;
    // Refused only when nothing was found; a partial hit succeeds and lists the missing numbers in
    // its message.
    if (found == 0) return Refusal("没有找到订单号对应的收货信息：" + missingText);

    std::string address;
    for (const auto& line : lines)
        address += line + "\r\n";
    Json reply;
    reply["status"] = Status(options_.statusAsText);
    reply["msg"] = "成功识别" + std::to_string(found) + "个订单" +
                   (missing.empty() ? std::string() : "，以下订单号未找到：" + missingText);
    reply["address"] = address;
    return JsonBody(reply);
}

// Validates the whole request before it changes anything: a refusal at any line leaves balance,
// defaults and orders as they were, so there are no partly placed lists.
SiteReply MemberSite::PlaceOrder(MemberState& member, const FormFields& form, bool dh) {
    const std::string typeId = form.Value("type_id");
    const std::string delivery = form.Value("delivery");
    if (!AllDigits(typeId)) return Refusal("请选择礼品");
    const GiftType* gift = FindGiftType(typeId, dh);
    if (gift == nullptr) return Refusal("礼品不存在");
    if (!AllDigits(delivery)) return Refusal("请选择发货地址");
    const auto& addresses = member.data.addresses;
    if (std::none_of(addresses.begin(), addresses.end(),
                     [&delivery](const SenderAddress& a) { return a.id == delivery; })) {
        return Refusal("发货地址不存在");
    }

    struct Recipient {
        // The zipcode member holds the fourth field, the marketplace order number. It travels on
        // as recZipcode, where searches and the member centre's order number column find it.
        std::string name, mobile, province, city, district, street, zipcode;
    };
    std::vector<Recipient> recipients;
    const auto lines = Lines(form.Value("receipt"));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = TrimSite(lines[i]);
        if (line.empty()) continue;
        // Blank lines are skipped but still counted, so the number matches the line the sender
        // sees in the text.
        const std::string where = "第" + std::to_string(i + 1) + "行";
        const auto fields = Explode(line, ',');
        if (fields.size() != 4) {
            return Refusal(where + "收货信息应为 姓名,电话,省 市 区 地址,订单号：" +
                           std::string(line));
        }
        const auto pieces = Explode(TrimSite(fields[2]), ' ');
        std::string street;
        // Everything from the fourth piece on is the street, with its spaces put back: "A B C Road
        // 5" gives province A, city B, district C, street "Road 5". A double space makes an empty
        // piece, so "A  B C Road" has an empty city and is refused.
        for (std::size_t p = 3; p < pieces.size(); ++p)
            street += (p > 3 ? " " : "") + pieces[p];
        Recipient recipient{
            std::string(TrimSite(fields[0])), std::string(TrimSite(fields[1])), "", "", "",
            std::string(TrimSite(street)),    std::string(TrimSite(fields[3]))};
        // With fewer than four pieces the province stays empty, and the completeness check below
        // refuses the line.
        if (pieces.size() >= 4) {
            recipient.province = TrimSite(pieces[0]);
            recipient.city = TrimSite(pieces[1]);
            recipient.district = TrimSite(pieces[2]);
        }
        if (recipient.name.empty() || recipient.mobile.empty()) {
            return Refusal(where + "姓名或电话为空：" + std::string(line));
        }
        if (recipient.province.empty() || recipient.city.empty() || recipient.district.empty() ||
            recipient.street.empty()) {
            return Refusal(where + "地址不完整：" + std::string(line));
        }
        // Joined with single spaces, so a refused text may span two parts, for example a city and
        // its district.
        const std::string whole = recipient.province + " " + recipient.city + " " +
                                  recipient.district + " " + recipient.street;
        for (const auto& refused : options_.refusedAddresses) {
            // Empty entries are skipped, since an empty text is found in every address and would
            // refuse all orders.
            if (!refused.empty() && whole.find(refused) != std::string::npos) {
                return Refusal(where + "收货地址不在配送范围，无法下单：" + std::string(line));
            }
        }
        recipients.push_back(std::move(recipient));
        // Tested after the push: the maximum itself is allowed, the next line refuses the whole
        // request.
        if (recipients.size() > options_.maxReceiptLines) {
            return Refusal("单次最多下" + std::to_string(options_.maxReceiptLines) + "单");
        }
    }
    if (recipients.empty()) return Refusal("收货地址不能为空");

    // One gift per line, repeated lines included: 3 lines at 250 fen cost 750. A balance of
    // exactly 750 is enough and ends at zero.
    const Fen cost = gift->price * static_cast<Fen>(recipients.size());
    if (cost > member.data.balance) {
        return Refusal("余额不足，本次需要" + FormatYuan(cost) + "元，当前余额" +
                       FormatYuan(member.data.balance) + "元，请先充值");
    }

    // Nothing below refuses any more, so the charge and the orders go together under the caller's
    // lock.
    member.data.balance -= cost;
    member.data.defaultGiftId = gift->id;
    member.data.defaultAddressId = delivery;
    // One number for the whole call; QueryOrders uses it to return just the latest placement.
    const int batch = nextBatch_++;
    member.lastBatch = batch;
    const std::time_t now = std::time(nullptr);
    const std::string orderTime = LocalTimeText(now, "%Y-%m-%d %H:%M:%S");
    const std::string datePart = LocalTimeText(now, "%Y%m%d");
    // The tracking delay is measured on the steady clock, so setting the computer's time neither
    // speeds it up nor holds it back. placedAt keeps the calendar time for queries.
    const auto steadyNow = std::chrono::steady_clock::now();
    for (auto& recipient : recipients) {
        GiftOrder order;
        // Serial 42 on 1 May 2024 gives LP202405010000042. The serial does not restart with the
        // day, so it alone keeps the numbers apart.
        order.orderNo = "LP" + datePart + ZeroPad(nextOrderSerial_++, 7);
        order.userName = member.data.userName;
        order.giftTypeId = gift->id;
        order.giftName = gift->name;
        order.dh = dh;
        order.price = gift->price;
        order.senderAddressId = delivery;
        order.recName = std::move(recipient.name);
        order.recMobile = std::move(recipient.mobile);
        order.recProvince = std::move(recipient.province);
        order.recCity = std::move(recipient.city);
        order.recDistrict = std::move(recipient.district);
        order.recAddress = std::move(recipient.street);
        order.recZipcode = std::move(recipient.zipcode);
        order.placedAt = now;
        order.orderTime = orderTime;
        order.placedSteady = steadyNow;
        order.status = "1";
        order.batch = batch;
        // Must come before the push_back: the size is then the new order's index. The queue holds
        // indexes because growing the vector may move the orders and leave pointers dangling.
        waiting_.push_back(orders_.size());
        orders_.push_back(std::move(order));
    }
    // With a tracking delay of zero the new orders get their numbers here, before the reply goes
    // out.
    AdvanceOrders();

    Json reply;
    reply["status"] = Status(options_.statusAsText);
    reply["msg"] = "下单成功，共" + std::to_string(recipients.size()) + "单，扣除" +
                   FormatYuan(cost) + "元，余额" + FormatYuan(member.data.balance) + "元";
    reply["balance"] = FormatYuan(member.data.balance);
    return JsonBody(reply);
}

// Replaces any earlier setting, including drops not yet taken; a count of 0 turns it off.
void MemberSite::DropRepliesAfterHandling(std::string path, int count) {
    std::lock_guard lock(mutex_);
    dropPath_ = std::move(path);
    dropCount_ = count;
}

// Uses up one drop per matching call: after a count of 2 it returns true, true, then false. The
// request itself has to be handled by the caller either way.
bool MemberSite::TakeDroppedReply(std::string_view path) {
    std::lock_guard lock(mutex_);
    if (dropCount_ <= 0 || path != dropPath_) return false;
    --dropCount_;
    return true;
}

void MemberSite::HoldReplyAfterHandling(std::string path, int nth) {
    std::lock_guard lock(mutex_);
    holdPath_ = std::move(path);
    holdNth_ = nth;
    holdAt_ = nth;
    // The new number makes ReplyHoldSet false for earlier holds, so calling this again, even with
    // nth 0, releases a reply that is being held.
    ++holdNumber_;
}

std::optional<unsigned> MemberSite::TakeReplyHold(std::string_view path) {
    std::lock_guard lock(mutex_);
    if (holdNth_ <= 0 || path != holdPath_) return std::nullopt;
    // Counts down to the chosen request: with nth 3 the first two calls return nothing and the
    // third returns the hold's number. The counter then rests at 0, so a setting holds one reply.
    if (--holdNth_ > 0) return std::nullopt;
    return holdNumber_;
}

// Meant to be asked repeatedly with the number from TakeReplyHold; the reply may go once this
// turns false.
bool MemberSite::ReplyHoldSet(unsigned hold) const {
    std::lock_guard lock(mutex_);
    return hold == holdNumber_;
}

int MemberSite::ReplyHoldAt() const {
    std::lock_guard lock(mutex_);
    // The position as it was set; unlike holdNth_ it does not count down.
    return holdAt_;
}

SiteReply MemberSite::QueryOrders(MemberState& member, const FormFields& form) {
    if (form.Value("type") != "tb") return Refusal("订单类型错误");
    // Pointers into orders_ are good here because the lock is held and nothing is appended during
    // the call.
    std::vector<const GiftOrder*> found;
    if (form.Value("end") == "1") {
        for (const auto& order : orders_) {
            // No user check is needed, as a batch number belongs to one PlaceOrder call and so to
            // one member. The test against 0 gives a member without orders an empty list.
            if (member.lastBatch != 0 && order.batch == member.lastBatch) found.push_back(&order);
        }
    } else {
        if (!form.Has("time_str") || !form.Has("time_end")) return Refusal("请选择查询时间");
        const auto start = ParseSiteTime(form.Value("time_str"));
        auto end = ParseSiteTime(form.Value("time_end"));
        if (!start || !end) return Refusal("时间格式不正确");
        // A time given to the minute covers that whole minute.
        if (form.Value("time_end").ends_with(":00")) *end += 59;
        const std::string key(TrimSite(form.Value("searchKey")));
        for (const auto& order : orders_) {
            if (order.userName != member.data.userName) continue;
            // Both ends are inclusive and compared in whole seconds.
            if (order.placedAt < *start || order.placedAt > *end) continue;
            // The key may be any part of the gift order number, the marketplace order number or
            // the tracking number; an empty key keeps every order in the time range.
            if (!key.empty() && order.orderNo.find(key) == std::string::npos &&
                order.recZipcode.find(key) == std::string::npos &&
                order.trackingNumber.find(key) == std::string::npos) {
                continue;
            }
            found.push_back(&order);
        }
    }

    Json list = Json::array();
    for (const GiftOrder* order : found) {
        list.push_back({{"order_no", order->orderNo},
                        {"lipin", order->giftName},
                        {"kuadi", order->courier},
                        {"note_no", order->trackingNumber},
                        {"rec_name", order->recName},
                        {"rec_mobile", order->recMobile},
                        {"rec_province", order->recProvince},
                        {"rec_city", order->recCity},
                        {"rec_district", order->recDistrict},
                        {"rec_address", order->recAddress},
                        {"rec_zipcode", order->recZipcode},
                        {"order_time", order->orderTime},
                        {"order_status", order->status},
                        {"price", FormatYuan(order->price)}});
    }
    Json reply;
    reply["status"] = Status(options_.statusAsText);
    // Has to read the list before the next line moves it away. No match is still a success, with
    // an empty list.
    reply["msg"] = list.empty() ? "暂无订单" : "获取成功";
    reply["list"] = std::move(list);
    return JsonBody(reply);
}

SiteReply MemberSite::CentreLogin(const SiteRequest& request) {
    const FormFields form = FormFields::Parse(request.body);
    MemberState* member = FindState(form.Value("username"));
    // A script asks for JSON; a form submitted by hand gets pages, as on a
    // real site.
    const bool byHand = request.accept.find("json") == std::string::npos;
    if (member == nullptr || member->data.password != form.Value("password")) {
        if (!byHand) return Refusal("用户名或密码错误");
        return HtmlReply(PageStart("会员登录") + "<p class=\"error\">用户名或密码错误</p>\n" +
                             "<p><a href=\"/Login/index.html\">重新登录</a></p>\n" + kPageEnd,
                         200);
    }
    const std::string session = NewSessionId();
    // Stores the user name rather than the member, so each page looks up the account as it is
    // then. One member may have several sessions open.
    sessions_[session] = member->data.userName;
    if (byHand) {
        // Redirecting after the post means that reloading the page does not send the login form
        // again.
        SiteReply site = Redirect("/");
        site.headers.emplace_back("Set-Cookie",
                                  std::string(kSessionCookie) + "=" + session + "; path=/");
        return site;
    }
    Json reply;
    reply["status"] = Status(options_.statusAsText);
    reply["msg"] = "登录成功";
    reply["url"] = "/";
    SiteReply site = JsonBody(reply);
    site.headers.emplace_back("Set-Cookie",
                              std::string(kSessionCookie) + "=" + session + "; path=/");
    return site;
}

// Null both without a cookie and for a session that is unknown or logged out; the pages treat the
// two alike.
MemberSite::MemberState* MemberSite::SessionMember(const SiteRequest& request) {
    const std::string session = CookieValue(request.cookieHeader, kSessionCookie);
    if (session.empty()) return nullptr;
    const auto at = sessions_.find(session);
    return at == sessions_.end() ? nullptr : FindState(at->second);
}

SiteReply MemberSite::CentrePage(const SiteRequest& request) {
    const MemberState* member = SessionMember(request);
    if (member == nullptr) {
        return HtmlReply(
            PageStart("会员中心") +
            "<h1>会员中心</h1>\n<p>您还没有登录。<a href=\"/Login/index.html\">登录</a></p>\n" +
            kPageEnd);
    }
    std::string page =
        PageStart("会员中心") + "<h1>会员中心</h1>\n<p>会员：" + HtmlEscape(member->data.userName) +
        "　余额：" + FormatYuan(member->data.balance) + "元　等级：" +
        HtmlEscape(member->data.level) + "</p>\n" + "<p><a id=\"export\" href=\"" + exportOrigin_ +
        "/Order/export.xls\">导出礼品订单(.xls)</a>　"
        "<a href=\"/Login/logout.html\">退出</a></p>\n"
        "<table border=\"1\">\n<tr><th>订单编号</th><th>礼品</th><th>快递</th>"
        "<th>快递单号</th><th>商家订单号</th><th>收货人</th><th>状态</th></tr>\n";
    int shown = 0;
    // Runs backwards for the newest orders first. Only the member's own rows count towards the 50,
    // so other members' orders do not shorten the table.
    for (auto order = orders_.rbegin(); order != orders_.rend() && shown < 50; ++order) {
        if (order->userName != member->data.userName) continue;
        ++shown;
        page += "<tr><td>" + HtmlEscape(order->orderNo) + "</td><td>" +
                HtmlEscape(order->giftName) + "</td><td>" + HtmlEscape(order->courier) +
                "</td><td>" + HtmlEscape(order->trackingNumber) + "</td><td>" +
                HtmlEscape(order->recZipcode) + "</td><td>" + HtmlEscape(order->recName) +
                "</td><td>" + HtmlEscape(order->status) + "</td></tr>\n";
    }
    page += "</table>\n";
    page += kPageEnd;
    return HtmlReply(std::move(page));
}

SiteReply MemberSite::CentreExport(const SiteRequest& request) {
    const MemberState* member = SessionMember(request);
    if (member == nullptr) return Redirect("/Login/index.html");
    // A tab-separated sheet in GBK, as such sites export for Excel.
    std::string sheet =
        "订单编号\t礼品名称\t快递\t快递单号\t商家订单号\t收货人\t电话\t收货地址\t下单时间\t状态\r"
        "\n";
    // Unlike the centre page this has no row limit, and it runs from the oldest order to the
    // newest.
    for (const auto& order : orders_) {
        if (order.userName != member->data.userName) continue;
        sheet += order.orderNo + "\t" + order.giftName + "\t" + order.courier + "\t" +
                 order.trackingNumber + "\t" + order.recZipcode + "\t" + order.recName + "\t" +
                 order.recMobile + "\t" + order.recProvince + " " + order.recCity + " " +
                 order.recDistrict + " " + order.recAddress + "\t" + order.orderTime + "\t" +
                 order.status + "\r\n";
    }
    SiteReply reply;
    reply.contentType = "application/vnd.ms-excel; charset=gbk";
    // The sheet is built in UTF-8 and converted once at the end, matching the charset in the
    // content type.
    reply.body = charset::Utf8ToGbk(sheet);
    reply.headers.emplace_back(
        "Content-Disposition",
        "attachment; filename=orders_" + LocalTimeText(std::time(nullptr), "%Y%m%d") + ".xls");
    return reply;
}

// Compares the name exactly, case included. The caller must hold the mutex, also while it uses the
// returned pointer.
MemberSite::MemberState* MemberSite::FindState(std::string_view userName) {
    for (auto& member : members_) {
        if (member->data.userName == userName) return member.get();
    }
    return nullptr;
}

// Searches only the list the flag picks, so the same id may stand for different gifts in the two
// lists. Null when the id is not there.
const GiftType* MemberSite::FindGiftType(std::string_view id, bool dh) const {
    for (const auto& gift : dh ? dhGiftTypes_ : giftTypes_) {
        if (gift.id == id) return &gift;
    }
    return nullptr;
}

// Gives a waiting order its courier and number and moves it from status "1" to "2". A gift without
// a courier, or no longer found, ships with ZTO. All couriers share one serial.
void MemberSite::Issue(GiftOrder& order) {
    const GiftType* gift = FindGiftType(order.giftTypeId, order.dh);
    order.courier = gift != nullptr && !gift->courier.empty() ? gift->courier : "ZTO";
    order.trackingNumber = TrackingNumber(order.courier, nextTrackingSerial_++);
    order.status = "2";
}

void MemberSite::AdvanceOrders() {
    const auto now = std::chrono::steady_clock::now();
    while (!waiting_.empty()) {
        GiftOrder& order = orders_[waiting_.front()];
        if (order.status == "1") {
            // Orders queue in the order they were placed and share one delay, so the first that is
            // not due ends the search. With a delay of 2 s and orders placed at 0 s and 1 s, a
            // call at 2.5 s issues the first and stops at the second.
            if (now - order.placedSteady < options_.trackingDelay) break;
            Issue(order);
        }
        // Cancelled orders come straight here: they leave the queue without a number.
        waiting_.pop_front();
    }
}

void MemberSite::AddMember(SimMember member) {
    std::lock_guard lock(mutex_);
    if (MemberState* existing = FindState(member.userName)) {
        // Replaces password, balance, addresses and the rest at once, but keeps lastBatch, so the
        // query for the latest placement still works.
        existing->data = std::move(member);
    } else {
        members_.push_back(std::make_unique<MemberState>(MemberState{std::move(member), 0}));
    }
}

std::optional<SimMember> MemberSite::FindMember(std::string_view userName) const {
    std::lock_guard lock(mutex_);
    for (const auto& member : members_) {
        // A copy, so the caller can read it without the lock; later orders do not show in it.
        if (member->data.userName == userName) return member->data;
    }
    return std::nullopt;
}

bool MemberSite::SetBalance(std::string_view userName, Fen balance) {
    std::lock_guard lock(mutex_);
    MemberState* member = FindState(userName);
    if (member == nullptr) return false;
    member->data.balance = balance;
    return true;
}

std::vector<GiftOrder> MemberSite::Orders() {
    std::lock_guard lock(mutex_);
    // Makes numbers that fell due since the last request appear in the copy.
    AdvanceOrders();
    return orders_;
}

// Ignores the delay and issues every order still waiting; the return value leaves out cancelled
// ones. Clearing the queue afterwards is right because none of its orders has status "1" any more.
int MemberSite::IssueTrackingNumbers() {
    std::lock_guard lock(mutex_);
    int issued = 0;
    for (const std::size_t index : waiting_) {
        GiftOrder& order = orders_[index];
        if (order.status != "1") continue;
        Issue(order);
        ++issued;
    }
    waiting_.clear();
    return issued;
}

bool MemberSite::CancelOrder(std::string_view orderNo) {
    std::lock_guard lock(mutex_);
    for (auto& order : orders_) {
        // Only an order still waiting can be cancelled, and the balance stays as it is. Its index
        // remains in waiting_, where the status "0" makes both issuing paths pass over it.
        if (order.orderNo == orderNo && order.status == "1") {
            order.status = "0";
            return true;
        }
    }
    return false;
}

void MemberSite::SetTrackingDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // Also applies to orders already waiting, since AdvanceOrders compares their age with the
    // current value.
    options_.trackingDelay = delay;
}

void MemberSite::SetStatusAsText(bool asText) {
    std::lock_guard lock(mutex_);
    options_.statusAsText = asText;
}

void MemberSite::RefuseAddress(std::string text) {
    std::lock_guard lock(mutex_);
    options_.refusedAddresses.push_back(std::move(text));
}

// Covers both gift lists: `to` sets one price for all gifts and wins over `by`, which is added to
// each price and may lower it if negative. Placed orders keep the price copied into them.
void MemberSite::ChangeGiftPrices(const GiftPriceChange& change) {
    std::lock_guard lock(mutex_);
    for (auto* list : {&giftTypes_, &dhGiftTypes_}) {
        for (GiftType& gift : *list)
            gift.price = change.to ? *change.to : gift.price + change.by;
    }
}

// False when the chosen list has no such gift; the same id in the other list is left alone.
bool MemberSite::SetGiftPrice(std::string_view id, bool dh, Fen price) {
    std::lock_guard lock(mutex_);
    for (GiftType& gift : dh ? dhGiftTypes_ : giftTypes_) {
        if (gift.id == id) {
            gift.price = price;
            return true;
        }
    }
    return false;
}

}  // namespace tovanu::sim
