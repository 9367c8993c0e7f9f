/*
 * Switches the process-wide transport settings so that port 443 of both marketplace hosts leads to
 * one given address and port, and back again.
 */
#include "shop/MarketRouting.h"

#include "http/TransportSettings.h"

namespace tovanu {

bool RouteMarketTo(const MarketHosts& hosts, const std::string& address, int port,
                   const std::string& caFile, std::string* error) {
    if (!TransportSettings::SetCaFile(caFile)) {
        if (error) *error = "cannot load the CA file " + caFile;
        return false;
    }
    if (!TransportSettings::SetConnectTo(
            {{hosts.tradeHost, 443, address, port}, {hosts.logisticsHost, 443, address, port}})) {
        // The CA file was already set above, so a refused address has to undo it before the
        // failure is returned.
        TransportSettings::SetCaFile("");
        if (error) *error = "bad simulator address " + address;
        return false;
    }
    return true;
}

void EndMarketRouting() {
    TransportSettings::SetConnectTo({});
    TransportSettings::SetCaFile("");
}

}  // namespace tovanu
