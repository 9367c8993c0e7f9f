// Sends the marketplace's two host names to one other address (a local
// simulator) and trusts that address's CA besides the system's. URLs, Host
// lines and TLS names stay the real ones; certificate checks stay on.
#pragma once

#include <string>

#include "shop/MarketHosts.h"

namespace tovanu {

// False, with `error` saying why, when the CA file cannot be loaded or the
// address is no address; nothing is routed then.
bool RouteMarketTo(const MarketHosts& hosts, const std::string& address, int port,
                   const std::string& caFile, std::string* error = nullptr);

// The real addresses again, and the system's CAs only.
void EndMarketRouting();

}  // namespace tovanu
