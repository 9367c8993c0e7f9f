#include "shop/ShopClient.h"

#include <fstream>

#include "data/Charset.h"
#include "data/Encoding.h"
#include "data/JsonDocument.h"
#include "http/WinHttpApiRequest.h"
#include "shop/ConsignForm.h"
#include "shop/DumpFileName.h"
#include "shop/OrderDetail.h"
#include "shop/OrderNumberIndex.h"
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

}  // namespace

ShopClient::ShopClient(ShopCookie& cookie, std::filesystem::path runDirectory, MarketHosts hosts,
                       ShopView* view, Transport transport)
    : cookie_(cookie),
      runDirectory_(std::move(runDirectory)),
      hosts_(std::move(hosts)),
      view_(view),
      transport_(std::move(transport)) {}

std::string ShopClient::ConsignResultText() {
    return charset::Gbk("发货状态请到淘宝后台核对");
}

std::string ShopClient::ExpiredText() {
    return charset::Gbk("店铺可能已过期，请重新登陆店铺");
}

std::string ShopClient::FinishedText() {
    return charset::Gbk("获取完成");
}

std::string ShopClient::WrongPageText(long asked, long answered) {
    return charset::Gbk("第" + std::to_string(asked) + "页订单获取失败：店铺返回了第" +
                        std::to_string(answered) + "页，已停止获取");
}

std::string ShopClient::Request(const std::string& url, int method, const std::string& body,
                                const std::string& cookie, const std::string& headers) {
    // A cookie text with a line break or NUL is not a browser's cookie text;
    // it is never sent, so it cannot add header lines.
    std::string cookies =
        cookie.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos ? cookie : "";
    std::string replyHeaders;
    WinHttpApiRequestOptions options;
    options.method = method;
    options.bodyText = body;
    options.requestCookies = &cookies;
    options.replyCookies = &cookies;
    options.extraHeaders = headers;
    options.replyHeaders = &replyHeaders;
    return transport_ ? transport_(url, options) : WinHttpApiRequest(url, options);
}

std::string ShopClient::SoldOrdersQuery(int page) {
    return Request(SoldOrdersUrl(hosts_), 1, SoldOrdersBody(page), cookie_.tradeCookie,
                   TradeHostHeaders(hosts_));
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
    view_->ShowMessage(message);
    view_->SetFetchEnabled(true);
}

void ShopClient::FetchSoldPage(int page) {
    // The pages are walked in a loop; a reply that is not the page asked for
    // ends the walk, so a list whose page number never advances cannot hold
    // the import forever.
    OrderNumberIndex index;
    for (long asked = page < 1 ? 1 : page;; ++asked) {
        JsonDocument reply;
        reply.Parse(SoldOrdersQuery(static_cast<int>(asked)));
        const JsonDocument pageInfo = reply.GetObject("page");
        if (pageInfo.GetText("pageSize").empty()) return EndImport(ExpiredText());

        // The box is read once a page, so edits made meanwhile count; the
        // lines this import adds are recorded as they go in.
        index.Update(view_ ? view_->RecipientText() : std::string());
        const int count = reply.GetCount("mainOrders");
        for (int i = 0; i < count; ++i) {
            ImportOrder(reply.GetArrayItem(i, "mainOrders").GetText("id"), index);
        }
        const long current = PageValue(pageInfo.GetText("currentPage"));
        const long total = PageValue(pageInfo.GetText("totalPage"));
        if (current >= total) return EndImport(FinishedText());
        if (current != asked) return EndImport(WrongPageText(asked, current));
    }
}

void ShopClient::ImportOrderAddress(std::string_view orderNumber) {
    OrderNumberIndex index(view_ ? view_->RecipientText() : std::string());
    ImportOrder(orderNumber, index);
}

void ShopClient::ImportOrder(std::string_view orderNumber, OrderNumberIndex& index) {
    // An order without a number has no detail page to ask for.
    if (orderNumber.empty() || index.Contains(orderNumber)) return;
    const std::string page =
        Request(hosts_.TradeOrigin() + "/trade/detail/trade_order_detail.htm?biz_order_id=" +
                    UrlEncode(orderNumber, true, false),
                0, {}, cookie_.tradeCookie, TradeHostHeaders(hosts_));
    const std::optional<std::string> line = RecipientLineFromDetail(page, orderNumber);
    if (!line) return;
    const std::string appended = *line + "\r\n";
    if (view_) view_->AppendRecipientText(appended);
    index.Append(appended);
}

std::string ShopClient::BuildConsignForm(const ConsignRequest& request) {
    const std::string page = Request(hosts_.LogisticsOrigin() + "/user/consign.htm?trade_id=" +
                                         UrlEncode(request.tradeId, true, false),
                                     0, {}, cookie_.logisticsCookie, ConsignFormHeaders(hosts_));
    return ConsignFormBody(page, hosts_.logisticsHost);
}

std::string ShopClient::ConsignOrder(const ConsignRequest& request) {
    std::string body = BuildConsignForm(request);
    if (body.empty()) return ConsignResultText();
    body += "&mailNo=" + EncodeFormValue(request.mailNo, FormEncoding::kA) +
            "&companyCode=" + EncodeFormValue(request.companyCode, FormEncoding::kA);
    const std::string tradeId = UrlEncode(request.tradeId, true, false);
    const std::string reply =
        Request(hosts_.LogisticsOrigin() + "/user/consign.htm?trade_id=" + tradeId, 1, body,
                cookie_.logisticsCookie, ConsignPostHeaders(hosts_, tradeId));
    // The reply is kept for the seller to look at; a file that cannot be
    // written is no reason to stop.
    std::ofstream dump(runDirectory_ / "config" / "tmp" / DumpFileName(request.tradeId),
                       std::ios::binary | std::ios::trunc);
    if (dump) dump.write(reply.data(), static_cast<std::streamsize>(reply.size()));
    return ConsignResultText();
}

}  // namespace tovanu
