/*
 * Plays a whole import once against a simulated marketplace and keeps the reply bodies in a map,
 * so that a later call is only a lookup. The constructor logs in, then fetches each sold-order
 * page and each order's detail page; the site itself is gone when it returns.
 */
#include "ImportReplies.h"

#include <algorithm>
#include <memory>

#include "sim/MarketOrderBook.h"
#include "sim/MarketSite.h"
#include "sim/SimData.h"

namespace tovanu::bench {

ImportReplies::ImportReplies(int count, const MarketHosts& hosts)
    : soldUrl_(hosts.TradeOrigin() +
               "/trade/itemlist/asyncSold.htm?event_submit_do_query=1&_input_charset=utf8&=") {
    auto orders = std::make_shared<sim::MarketOrderBook>(sim::NumberedMarketOrders(count));
    sim::MarketSite site(orders);
    const std::string cookies = site.LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
    const auto page = [&](const std::string& path, const std::string& query,
                          const std::string& body) {
        sim::MarketRequest request;
        request.host = hosts.tradeHost;
        request.method = body.empty() ? "GET" : "POST";
        request.path = path;
        request.query = query;
        request.body = body;
        request.cookieHeader = cookies;
        return site.Handle(request).body;
    };
    // Rounds up to pages of 15: 15 orders give 1 page, 16 give 2, 1000 give 67. Zero orders still
    // need page 1, the empty list.
    for (int p = 1; p <= std::max((count + 14) / 15, 1); ++p) {
        replies_[soldUrl_ + "#" + std::to_string(p)] =
            page("/trade/itemlist/asyncSold.htm", "", "prePageNo=" + std::to_string(p));
    }
    for (const auto& order : orders->All()) {
        replies_[hosts.TradeOrigin() +
                 "/trade/detail/trade_order_detail.htm?biz_order_id=" + order.orderNumber] =
            page("/trade/detail/trade_order_detail.htm", "biz_order_id=" + order.orderNumber, "");
    }
}

std::string ImportReplies::operator()(const std::string& url,
                                      const WinHttpApiRequestOptions& request) const {
    // The sold-order pages share one URL, so the text after the body's last '=' tells them apart:
    // "prePageNo=3" looks up "#3". The page number must therefore be the body's last field.
    const std::string key =
        url == soldUrl_ ? url + "#" + request.bodyText.substr(request.bodyText.rfind('=') + 1)
                        : url;
    const auto found = replies_.find(key);
    return found == replies_.end() ? std::string() : found->second;
}

}  // namespace tovanu::bench
