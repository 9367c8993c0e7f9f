// Every marketplace reply of one pending-order import of `count` numbered
// orders, as the simulator's marketplace writes them, made beforehand and
// served from memory: benchmarks that time only the client's own work use it
// as the marketplace client's transport.
#pragma once

#include <string>
#include <unordered_map>

#include "http/WinHttpApiRequest.h"
#include "shop/MarketHosts.h"

namespace tovanu::bench {

class ImportReplies {
public:
    ImportReplies(int count, const MarketHosts& hosts);

    // The reply to `url` (for the sold-order query, to the page the body
    // asks for); "" for a request the import does not make.
    std::string operator()(const std::string& url, const WinHttpApiRequestOptions& request) const;

private:
    std::string soldUrl_;
    std::unordered_map<std::string, std::string> replies_;  // by URL, "#page" for sold orders
};

}  // namespace tovanu::bench
