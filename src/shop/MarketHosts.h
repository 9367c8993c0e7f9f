// The two marketplace host names, always reached over HTTPS.
#pragma once

#include <string>

#include "tovanu/DeploymentConfig.h"

namespace tovanu {

struct MarketHosts {
    std::string tradeHost = config::kTradeHost;
    std::string logisticsHost = config::kLogisticsHost;

    std::string TradeOrigin() const { return "https://" + tradeHost; }
    std::string LogisticsOrigin() const { return "https://" + logisticsHost; }
};

}  // namespace tovanu
