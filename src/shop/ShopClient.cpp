#include "shop/ShopClient.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>

#include "data/Charset.h"
#include "data/Encoding.h"
#include "data/HtmlDocument.h"
#include "data/JsonDocument.h"
#include "http/WinHttpApiRequest.h"
#include "shop/ConsignForm.h"
#include "shop/ConsignPage.h"
#include "shop/OrderDetail.h"
#include "shop/OrderNumberIndex.h"
#include "shop/ReplyDump.h"
#include "shop/ShopHeaders.h"

namespace tovanu {

namespace {

// A decimal integer text as a number; anything else (missing included) is 0.
long PageValue(const std::string& text) {
    if (text.empty() || text.size() > 9) return 0;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// An order with a detail page to ask for, not yet in the box.
bool Wanted(std::string_view orderNumber, const OrderNumberIndex& index) {
    return !orderNumber.empty() && !index.Contains(orderNumber);
}

// The first error box's text of a reply page, trimmed; "" without one.
std::string FirstErrorText(const std::string& page) {
    HtmlDocument document;
    document.Load(page);
    std::string text = document.QuerySelector(".error").GetInnerText();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text.substr(first);
}

// A transport without a status line and without a body, or one of the
// request routine's own failures (7xx): nothing came back.
bool NoReplyCame(const std::string& status, const std::string& body) {
    return (status.empty() && body.empty()) || status.starts_with('7');
}

bool CutByStop(const std::string& status) {
    return status == WinHttpApiStatus::Cancelled();
}

// Nothing came back, or a reply broke off on the way: the marketplace did
// not answer.
bool NoAnswer(const std::string& status, const std::string& body, bool whole) {
    return NoReplyCame(status, body) || (status.starts_with('2') && !whole);
}

// Where a lapsed session is sent, followed or not.
constexpr std::string_view kLoginPath = "/member/login.jhtml";

// A reply without the page asked for that is the login form, or a redirect to it.
bool IsLoginPage(const std::string& page, const std::string& location) {
    return location.find(kLoginPath) != std::string::npos ||
           page.find(kLoginPath) != std::string::npos;
}

}  // namespace

ShopClient::ShopClient(ShopCookie& cookie, std::filesystem::path runDirectory, MarketHosts hosts,
                       ShopView* view, Transport transport)
    : cookie_(cookie),
      runDirectory_(std::move(runDirectory)),
      hosts_(std::move(hosts)),
      view_(view),
      transport_(std::move(transport)) {}

std::string ShopClient::ShippedText() {
    return charset::Gbk("已发货");
}

std::string ShopClient::NotAwaitingText() {
    return charset::Gbk("不在待发货（可能已发货）");
}

std::string ShopClient::LoginExpiredText() {
    return charset::Gbk("店铺登陆已过期");
}

std::string ShopClient::RejectedText(const std::string& replyError) {
    std::string text = charset::Gbk("发货失败：淘宝未接受");
    if (!replyError.empty()) text += charset::Gbk("（") + replyError + charset::Gbk("）");
    return text;
}

std::string ShopClient::UnknownText() {
    return charset::Gbk("结果未知，请到淘宝后台核对");
}

std::string ShopClient::UnrecognisedText() {
    return charset::Gbk("结果未知：淘宝返回了无法识别的页面，已保存");
}

std::string ShopClient::BusyText() {
    return charset::Gbk("未发货：淘宝系统繁忙，请稍后重试");
}

std::string ShopClient::BusyAfterPostText() {
    return charset::Gbk("结果未知：淘宝系统繁忙，稍后再核对");
}

std::string ShopClient::InFlightText(std::int64_t secondsLeft) {
    return charset::Gbk("结果未知，上次发货请求可能仍在处理，" + std::to_string(secondsLeft) +
                        "秒后再核对");
}

std::string ShopClient::NoAnswerText() {
    return charset::Gbk("未发货：淘宝无应答");
}

std::string ShopClient::FormCutText() {
    return charset::Gbk("未发货：发货页面未读完整，请重试");
}

std::string ShopClient::FormFieldsMissingText(const std::vector<std::string>& fields) {
    std::string names;
    for (const std::string& field : fields) {
        if (!names.empty()) names += charset::Gbk("、");
        names += field;
    }
    return charset::Gbk("未发货：发货页面缺少") + names;
}

std::string ShopClient::ExpiredText() {
    return charset::Gbk("店铺可能已过期，请重新登陆店铺");
}

std::string ShopClient::MarketSilentText() {
    return charset::Gbk("淘宝无应答，请检查网络");
}

std::string ShopClient::LoginLapsedText(const ImportProgress& progress) {
    return charset::Gbk("店铺登陆已过期，请重新登陆店铺后再获取（已取" +
                        std::to_string(progress.added) + "单）");
}

std::string ShopClient::FinishedText() {
    return charset::Gbk("获取完成");
}

std::string ShopClient::StoppedText() {
    return charset::Gbk("已停止获取");
}

std::string ShopClient::FinishedText(const ImportProgress& progress) {
    return FinishedText() + charset::Gbk("：") + ImportFinishedCounts(progress);
}

std::string ShopClient::StoppedText(const ImportProgress& progress) {
    return StoppedText() + charset::Gbk("：") + ImportPartialCounts(progress);
}

std::string ShopClient::WithCounts(const std::string& message, const ImportProgress& progress) {
    return message + charset::Gbk("。") + ImportPartialCounts(progress);
}

std::string ShopClient::WrongPageText(long asked, long answered) {
    return charset::Gbk("第" + std::to_string(asked) + "页订单获取失败：店铺返回了第" +
                        std::to_string(answered) + "页，已停止获取");
}

namespace {

// The options of one marketplace request. A cookie text with a line break
// or NUL is not a browser's cookie text; it is never sent, so it cannot add
// header lines. `cookies` and `replyHeaders` hold the texts the options
// point to.
WinHttpApiRequestOptions RequestOptions(int method, const std::string& body,
                                        const std::string& cookie, const std::string& headers,
                                        std::string& cookies, std::string& replyHeaders) {
    cookies =
        cookie.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos ? cookie : "";
    WinHttpApiRequestOptions options;
    options.method = method;
    options.bodyText = body;
    options.requestCookies = &cookies;
    options.replyCookies = &cookies;
    options.extraHeaders = headers;
    options.replyHeaders = &replyHeaders;
    return options;
}

}  // namespace

std::string ShopClient::Request(const std::string& url, int method, const std::string& body,
                                const std::string& cookie, const std::string& headers,
                                std::string* status, std::string* location, bool* whole) {
    std::string cookies;
    std::string replyHeaders;
    WinHttpApiRequestOptions options =
        RequestOptions(method, body, cookie, headers, cookies, replyHeaders);
    options.statusText = status;
    options.redirectLocation = location;
    if (whole) *whole = false;
    options.bodyComplete = whole;
    return transport_ ? transport_(url, options) : WinHttpApiRequest(url, options);
}

std::string ShopClient::DetailUrl(std::string_view orderNumber) const {
    return hosts_.TradeOrigin() + "/trade/detail/trade_order_detail.htm?biz_order_id=" +
           UrlEncode(orderNumber, true, false);
}

void ShopClient::FetchDetails(const std::vector<std::string>& numbers, const DetailHandler& onReply,
                              const std::function<bool()>& mayStart) {
    std::vector<DetailReply> replies(numbers.size());
    std::vector<WinHttpApiBatchRequest> requests;
    requests.reserve(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        DetailReply& reply = replies[i];
        WinHttpApiRequestOptions options = RequestOptions(
            0, {}, cookie_.tradeCookie, TradeHostHeaders(hosts_), reply.cookies, reply.headers);
        options.statusText = &reply.status;
        options.redirectLocation = &reply.location;
        options.bodyComplete = &reply.whole;
        requests.push_back({DetailUrl(numbers[i]), std::move(options)});
    }
    bool ended = false;
    const auto handOver = [&](std::size_t i, std::string body) {
        replies[i].page = std::move(body);
        ended = !onReply(i, replies[i]);
        return !ended;
    };
    bool refused = false;
    const auto gate = [&] {
        refused = mayStart && !mayStart();
        return !refused;
    };
    // A transport put in between (a test's, a benchmark's) sees the
    // requests one at a time, in order.
    if (transport_) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (!gate() || !handOver(i, transport_(requests[i].url, requests[i].options))) return;
        }
        return;
    }
    const std::size_t handed = WinHttpApiBatch::Run(requests, handOver, gate);
    if (ended || refused) return;
    // Replies never handed over (memory ran out) count as unanswered.
    for (std::size_t i = handed; i < requests.size(); ++i) {
        if (!handOver(i, {})) return;
    }
}

std::string ShopClient::SoldOrdersQuery(int page, std::string* status, bool* whole) {
    return Request(SoldOrdersUrl(hosts_), 1, SoldOrdersBody(page), cookie_.tradeCookie,
                   TradeHostHeaders(hosts_), status, nullptr, whole);
}

bool ShopClient::CheckSession() {
    JsonDocument reply;
    reply.Parse(SoldOrdersQuery(1));
    return !reply.GetObject("page").GetText("pageSize").empty();
}

void ShopClient::StartImport() {
    if (view_) view_->SetFetchEnabled(false);
    FetchSoldPage(0);
}

void ShopClient::EndImport(const std::string& message) {
    if (!view_) return;
    view_->HideImportProgress();
    view_->ShowMessage(message);
    view_->SetFetchEnabled(true);
}

void ShopClient::ShowProgress(const ImportProgress& progress) {
    if (view_) view_->ShowImportProgress(progress);
}

bool ShopClient::StopRequested() {
    return view_ && view_->ImportStopRequested();
}

struct ShopClient::SoldPageWalk::State {
    State(const std::string& box, long first) : index(box), asked(first) {}

    OrderNumberIndex index;
    ImportProgress progress;
    std::string pending;
    long asked;
    bool ended = false;
};

ShopClient::SoldPageWalk::SoldPageWalk(ShopClient& client, int page)
    : client_(client),
      // The box is read once: nothing but the import writes to it meanwhile.
      state_(std::make_unique<State>(client.view_ ? client.view_->RecipientText() : std::string(),
                                     page < 1 ? 1 : page)) {}

ShopClient::SoldPageWalk::~SoldPageWalk() = default;

bool ShopClient::SoldPageWalk::End(const std::string& message) {
    State& s = *state_;
    if (client_.view_ && !s.pending.empty()) client_.view_->AppendRecipientText(s.pending);
    s.pending.clear();
    s.ended = true;
    client_.EndImport(message);
    return false;
}

void ShopClient::FetchSoldPage(int page) {
    SoldPageWalk walk(*this, page);
    while (walk.Next()) {
    }
}

bool ShopClient::SoldPageWalk::Next() {
    // The pages are walked one per call; a reply that is not the page asked
    // for ends the walk, so a list whose page number never advances cannot
    // hold the import forever. A stop is looked at before each request and
    // cuts those under way off; the lines already read stay.
    //
    // The lines of a page go into the box together, so the box is laid out
    // once a page, not once a line.
    State& s = *state_;
    if (s.ended) return false;
    ShopClient& c = client_;
    OrderNumberIndex& index = s.index;
    ImportProgress& progress = s.progress;
    std::string& pending = s.pending;
    const long asked = s.asked;
    progress.page = asked;
    c.ShowProgress(progress);
    if (c.StopRequested()) return End(StoppedText(progress));
    std::string status;
    bool whole = false;
    const std::string list = c.SoldOrdersQuery(static_cast<int>(asked), &status, &whole);
    if (CutByStop(status)) return End(StoppedText(progress));
    JsonDocument reply;
    reply.Parse(list);
    const JsonDocument pageInfo = reply.GetObject("page");
    if (pageInfo.GetText("pageSize").empty()) {
        // Only a reply that came and is no list says the login may have lapsed.
        const bool silent = NoAnswer(status, list, whole);
        return End(WithCounts(silent ? MarketSilentText() : ExpiredText(), progress));
    }
    const long current = PageValue(pageInfo.GetText("currentPage"));
    const long total = PageValue(pageInfo.GetText("totalPage"));
    if (current == asked) progress.got = asked;
    progress.pages = total;
    c.ShowProgress(progress);

    // The page's orders to ask for, each once, in the list's order; the
    // orders that already got their gift are not brought back, counted
    // as the replies before them come in.
    const int count = reply.GetCount("mainOrders");
    std::vector<std::string> wanted;
    std::vector<int> placedBefore;  // such orders before each wanted one
    int placed = 0;
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) {
        std::string number = reply.GetArrayItem(i, "mainOrders").GetText("id");
        if (!Wanted(number, index) || !seen.insert(number).second) continue;
        if (c.journal_ && c.journal_->HasPlacedGiftOrder(number)) {
            ++placed;
            continue;
        }
        wanted.push_back(std::move(number));
        placedBefore.push_back(placed);
    }
    const int alreadyBefore = progress.alreadyOrdered;
    bool stopped = false;
    // The end the replies called for; none while the page goes on.
    std::optional<std::string> ending;
    const auto mayStart = [&] {
        stopped = c.StopRequested();
        return !stopped;
    };
    std::size_t read = 0;  // replies read so far
    c.FetchDetails(
        wanted,
        [&](std::size_t k, const DetailReply& answer) {
            const std::string& number = wanted[k];
            read = k + 1;
            progress.alreadyOrdered = alreadyBefore + placedBefore[k];
            DetailResult detail = c.ReadDetail(number, answer, index, &pending);
            if (detail.cancelled) {
                ending = StoppedText(progress);
                return false;
            }
            // A lapsed login gives every later page as the login page: no
            // more are asked for.
            if (detail.loginPage) {
                ending = LoginLapsedText(progress);
                return false;
            }
            if (detail.added) {
                ++progress.added;
                progress.lastAdded = number;
            }
            if (!detail.leftOut.empty()) progress.leftOut.push_back(std::move(detail.leftOut));
            if (!detail.noDetailCause.empty()) {
                progress.MissDetail(number, std::move(detail.noDetailCause));
            }
            if (detail.noAnswer) {
                // A marketplace that did not answer one page would keep
                // each later one waiting as long: the rest of the page's
                // orders are named for the next try instead.
                const std::string cause = charset::Gbk("淘宝无应答");
                for (std::size_t j = k + 1; j < wanted.size(); ++j) {
                    const std::string& rest = wanted[j];
                    if (std::find(progress.noDetail.begin(), progress.noDetail.end(), rest) !=
                        progress.noDetail.end()) {
                        continue;
                    }
                    progress.MissDetail(rest, cause);
                }
                ending = WithCounts(MarketSilentText(), progress);
                return false;
            }
            c.ShowProgress(progress);
            return true;
        },
        mayStart);
    if (ending) return End(*ending);
    progress.alreadyOrdered = alreadyBefore + (read < wanted.size() ? placedBefore[read] : placed);
    if (stopped) return End(StoppedText(progress));
    if (c.view_ && !pending.empty()) c.view_->AppendRecipientText(pending);
    pending.clear();
    if (current >= total) return End(FinishedText(progress));
    if (current != asked) return End(WithCounts(WrongPageText(asked, current), progress));
    ++s.asked;
    return true;
}

void ShopClient::ImportOrderAddress(std::string_view orderNumber) {
    OrderNumberIndex index(view_ ? view_->RecipientText() : std::string());
    if (!Wanted(orderNumber, index)) return;
    const DetailResult detail = ImportOrder(orderNumber, index);
    if (!view_ || detail.cancelled) return;
    const std::string order = charset::Gbk("订单") + std::string(orderNumber);
    if (!detail.noDetailCause.empty()) {
        view_->ShowMessage(order + charset::Gbk("详情无法读取（") + detail.noDetailCause +
                           charset::Gbk("），未加入"));
    } else if (!detail.leftOut.empty()) {
        view_->ShowMessage(detail.leftOut + charset::Gbk("，未加入"));
    }
}

ShopClient::DetailResult ShopClient::ImportOrder(std::string_view orderNumber,
                                                 OrderNumberIndex& index, std::string* pending) {
    DetailReply reply;
    reply.page = Request(DetailUrl(orderNumber), 0, {}, cookie_.tradeCookie,
                         TradeHostHeaders(hosts_), &reply.status, &reply.location, &reply.whole);
    return ReadDetail(orderNumber, reply, index, pending);
}

ShopClient::DetailResult ShopClient::ReadDetail(std::string_view orderNumber,
                                                const DetailReply& reply, OrderNumberIndex& index,
                                                std::string* pending) {
    DetailResult result;
    const std::string& status = reply.status;
    const std::string& page = reply.page;
    const std::string& location = reply.location;
    const bool whole = reply.whole;
    if (CutByStop(status)) {
        result.cancelled = true;
        return result;
    }
    const std::optional<std::string> line = RecipientLineFromDetail(page, orderNumber);
    if (!line) {
        if (IsLoginPage(page, location)) {
            result.loginPage = true;
            result.noDetailCause = LoginExpiredText();
            return result;
        }
        // A reply broken off on the way counts as none.
        result.noAnswer = NoAnswer(status, page, whole);
        result.noDetailCause = result.noAnswer ? charset::Gbk("淘宝无应答")
                               : !status.empty() && status[0] != '2' ? charset::Gbk("淘宝返回错误")
                                                                     : charset::Gbk("详情页无数据");
        return result;
    }
    if (line->size() > kMaxRecipientLine) {
        result.leftOut = charset::Gbk("订单") + std::string(orderNumber) + charset::Gbk("地址过长");
        return result;
    }
    const std::string appended = *line + "\r\n";
    if (pending) {
        pending->append(appended);
    } else if (view_) {
        view_->AppendRecipientText(appended);
    }
    index.Append(appended);
    result.added = !line->empty();
    return result;
}

ShopClient::ConsignPage ShopClient::FetchConsignPage(const std::string& tradeId) {
    ConsignPage page;
    std::string status;
    std::string location;
    bool whole = false;
    page.text = Request(
        hosts_.LogisticsOrigin() + "/user/consign.htm?trade_id=" + UrlEncode(tradeId, true, false),
        0, {}, cookie_.logisticsCookie, ConsignFormHeaders(hosts_), &status, &location, &whole);
    page.answered = status.starts_with('2');
    page.cancelled = CutByStop(status);
    page.kind = ClassifyConsignPage(page.text, page.answered && whole, location, tradeId);
    return page;
}

std::string ShopClient::BuildConsignForm(const ConsignRequest& request) {
    return ConsignFormBody(FetchConsignPage(request.tradeId).text, hosts_.logisticsHost);
}

namespace {

// The journal's record of an outcome that followed a post.
JournalOutcome PostedOutcome(ConsignState state) {
    switch (state) {
        case ConsignState::kShipped:
            return JournalOutcome::kShipped;
        case ConsignState::kFailed:
            return JournalOutcome::kRefused;
        default:
            return JournalOutcome::kUnknown;
    }
}

// The journal's record of an attempt that ended before anything was posted.
JournalOutcome UnsentOutcome(ConsignState state) {
    switch (state) {
        case ConsignState::kShipped:
            return JournalOutcome::kShippedChecked;
        case ConsignState::kNotAwaiting:
            return JournalOutcome::kNotAwaiting;
        case ConsignState::kLoginExpired:
            return JournalOutcome::kLoginLapsed;
        case ConsignState::kUnknown:
            return JournalOutcome::kUnrecognised;
        default:
            return JournalOutcome::kNotSent;
    }
}

}  // namespace

std::int64_t ShopClient::Now() const {
    return clock_ ? clock_() : static_cast<std::int64_t>(std::time(nullptr));
}

std::string ShopClient::CheckedShippedText() {
    return charset::Gbk("已发货（经核对）");
}

std::string ShopClient::NoJournalText(const std::string& reason) {
    return charset::Gbk("未发货：") + reason;
}

ConsignOutcome ShopClient::ConsignOrder(const ConsignRequest& request) {
    if (journalSet_ && journal_ == nullptr) {
        // Never a post without a record of it.
        return {ConsignState::kFailed, NoJournalText(charset::Gbk("发货记录无法使用"))};
    }
    if (journal_ && journal_->IsShipped(request.tradeId)) {
        return {ConsignState::kShipped, ShippedText()};
    }
    return ConsignWithRecord(request);
}

ConsignOutcome ShopClient::Unsent(const ConsignRequest& request, ConsignOutcome outcome) {
    if (journal_) {
        journal_->RecordUnsent(request.tradeId, request.companyCode, request.mailNo,
                               UnsentOutcome(outcome.state), outcome.text, Now());
    }
    return outcome;
}

ConsignOutcome ShopClient::Unrecognised(const ConsignRequest& request, const std::string& page) {
    // Kept beside the post's reply for the seller to look at.
    WriteReplyDump(runDirectory_ / "config" / "tmp", request.tradeId + "-page", page);
    return {ConsignState::kUnknown, UnrecognisedText()};
}

ConsignOutcome ShopClient::InFlight(const ConsignRequest& request, std::int64_t sentAt,
                                    std::int64_t now) {
    const std::int64_t left = std::max<std::int64_t>(1, sentAt + kPostLandsWithin - now);
    ConsignOutcome outcome{ConsignState::kUnknown, InFlightText(left)};
    journal_->RecordUnsent(request.tradeId, request.companyCode, request.mailNo,
                           JournalOutcome::kInFlight, outcome.text, now);
    return outcome;
}

std::optional<bool> ShopClient::InAwaitingList(const std::string& tradeId) {
    // A list longer than this is not walked for one order.
    constexpr long kMostPages = 1000;
    for (long asked = 1; asked <= kMostPages; ++asked) {
        std::string status;
        bool whole = false;
        const std::string list =
            Request(SoldOrdersUrl(hosts_), 1, SoldOrdersBody(static_cast<int>(asked)),
                    cookie_.tradeCookie, TradeHostHeaders(hosts_), &status, nullptr, &whole);
        if (!status.starts_with('2') || !whole) return std::nullopt;
        JsonDocument reply;
        if (!reply.Parse(list)) return std::nullopt;
        const JsonDocument page = reply.GetObject("page");
        if (page.GetText("pageSize").empty() || reply.GetType("mainOrders") != JsonDocument::kArray)
            return std::nullopt;
        const long current = PageValue(page.GetText("currentPage"));
        if (current != asked) return std::nullopt;
        const int count = reply.GetCount("mainOrders");
        for (int i = 0; i < count; ++i) {
            if (reply.GetArrayItem(i, "mainOrders").GetText("id") == tradeId) return true;
        }
        if (current >= PageValue(page.GetText("totalPage"))) return false;
    }
    return std::nullopt;
}

ConsignOutcome ShopClient::ConsignWithRecord(const ConsignRequest& request) {
    // A form is posted only when it was read whole and holds what a post needs.
    const ConsignPage form = FetchConsignPage(request.tradeId);
    if (form.cancelled) return {ConsignState::kStopped, {}};
    switch (form.kind) {
        case ConsignPageKind::kLogin:
            return Unsent(request, {ConsignState::kLoginExpired, LoginExpiredText()});
        case ConsignPageKind::kUnreadable:
            return Unsent(request,
                          {ConsignState::kFailed, form.answered ? FormCutText() : NoAnswerText()});
        case ConsignPageKind::kBusy:
            return Unsent(request, {ConsignState::kFailed, BusyText()});
        case ConsignPageKind::kUnrecognised:
            // The list of orders awaiting shipment, read whole, may still tell.
            if (InAwaitingList(request.tradeId) != false) {
                return Unsent(request, Unrecognised(request, form.text));
            }
            [[fallthrough]];
        case ConsignPageKind::kNotAwaiting:
            // Our own earlier post whose result was never seen shipped it.
            if (journal_ && journal_->HasUnsettledPost(request.tradeId)) {
                return Unsent(request, {ConsignState::kShipped, CheckedShippedText()});
            }
            return Unsent(request, {ConsignState::kNotAwaiting, NotAwaitingText()});
        case ConsignPageKind::kForm:
            break;
    }
    ConsignFormRead read = ReadConsignForm(form.text, hosts_.logisticsHost);
    if (read.body.empty()) return Unsent(request, Unrecognised(request, form.text));
    if (!read.missing.empty()) {
        return Unsent(request, {ConsignState::kFailed, FormFieldsMissingText(read.missing)});
    }
    std::string body = std::move(read.body);
    body += "&mailNo=" + EncodeFormValue(request.mailNo, FormEncoding::kA) +
            "&companyCode=" + EncodeFormValue(request.companyCode, FormEncoding::kA);
    // The posting entry is committed before the post leaves, as the journal's
    // claim of the order: a post of ours that may still land (this run's
    // before it died, or another run's now) or a shipment recorded since the
    // form was read keeps this one from leaving; the order is only checked
    // until that post can no longer land.
    std::optional<std::int64_t> post;
    if (journal_) {
        const std::int64_t now = Now();
        const PostClaim claim = journal_->ClaimPost(request.tradeId, request.companyCode,
                                                    request.mailNo, now, kPostLandsWithin);
        switch (claim.result) {
            case PostClaim::Result::kClaimed:
                post = claim.id;
                break;
            case PostClaim::Result::kShipped:
                return {ConsignState::kShipped, ShippedText()};
            case PostClaim::Result::kInFlight:
                return InFlight(request, claim.sentAt, now);
            case PostClaim::Result::kFailed:
                return {ConsignState::kFailed, NoJournalText(journal_->LastError())};
        }
    }
    const std::string tradeId = UrlEncode(request.tradeId, true, false);
    std::string postStatus;
    const std::string reply =
        Request(hosts_.LogisticsOrigin() + "/user/consign.htm?trade_id=" + tradeId, 1, body,
                cookie_.logisticsCookie, ConsignPostHeaders(hosts_, tradeId), &postStatus);
    // The reply is kept for the seller to look at; a file that cannot be
    // written is no reason to stop.
    WriteReplyDump(runDirectory_ / "config" / "tmp", request.tradeId, reply);

    // The marketplace's own form page tells whether the order was shipped,
    // but only a page seen whole and recognised does. A post cut off by a
    // stop may have shipped the order or not: unknown, and nothing more is
    // asked.
    ConsignOutcome outcome{ConsignState::kUnknown, UnknownText()};
    if (!CutByStop(postStatus)) {
        const ConsignPage after = FetchConsignPage(request.tradeId);
        switch (after.kind) {
            case ConsignPageKind::kForm:
                outcome = {ConsignState::kFailed, RejectedText(FirstErrorText(reply))};
                break;
            case ConsignPageKind::kNotAwaiting:
                outcome = {ConsignState::kShipped, ShippedText()};
                break;
            case ConsignPageKind::kBusy:
                outcome = {ConsignState::kUnknown, BusyAfterPostText()};
                break;
            case ConsignPageKind::kUnrecognised:
                // Gone from the whole list of orders awaiting shipment: shipped.
                outcome = InAwaitingList(request.tradeId) == false
                              ? ConsignOutcome{ConsignState::kShipped, ShippedText()}
                              : Unrecognised(request, after.text);
                break;
            case ConsignPageKind::kLogin:
            case ConsignPageKind::kUnreadable:
                break;
        }
    }
    // A lost outcome entry leaves the post without one: it reads unknown and
    // is checked before anything is sent again.
    if (post) journal_->EndPost(*post, PostedOutcome(outcome.state), outcome.text, Now());
    return outcome;
}

}  // namespace tovanu
