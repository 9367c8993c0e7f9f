// The two marketplace cookie texts captured at the shop login, held in
// memory for the run (never read back from a settings file). GBK, in the
// form the browser reports: "name=value; name=value".
#pragma once

#include <string>

namespace tovanu {

struct ShopCookie {
    // Cookies of the logistics-host page that named the seller; sent with
    // every consignment request.
    std::string logisticsCookie;
    // Cookies of the trade host's sold-items page; sent with the sold-orders
    // query and the order-detail request.
    std::string tradeCookie;
};

}  // namespace tovanu
