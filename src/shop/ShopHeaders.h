// The fixed requests of the marketplace client: the three browser-like
// header blocks (lines joined by CR LF, none after the last) and the
// sold-orders query.
#pragma once

#include <string>
#include <string_view>

#include "shop/MarketHosts.h"

namespace tovanu {

// Sent with the sold-orders query and the order-detail request.
std::string TradeHostHeaders(const MarketHosts& hosts);
// Sent with the GET of the consignment form.
std::string ConsignFormHeaders(const MarketHosts& hosts);
// Sent with the POST of the consignment form; `tradeIdEncoded` is the order
// number already percent-encoded for the address.
std::string ConsignPostHeaders(const MarketHosts& hosts, std::string_view tradeIdEncoded);

// The address and body of the sold-orders query for one page: orders paid and
// awaiting shipment, 15 a page; only prePageNo carries the page number.
std::string SoldOrdersUrl(const MarketHosts& hosts);
std::string SoldOrdersBody(int page);

}  // namespace tovanu
