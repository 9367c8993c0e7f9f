// What one fetch of an order's consignment form page shows. Only a page seen
// whole and recognised tells anything final about the order: a reply cut
// short, an empty one, one that is no whole HTML document, a busy page or a
// page of a kind we do not know leaves the order's state unknown.
#pragma once

#include <string_view>

namespace tovanu {

enum class ConsignPageKind {
    kUnreadable,    // no 2xx reply, a body cut short, or no whole HTML document
    kLogin,         // the login page, or a redirect to it
    kBusy,          // the marketplace's "system busy" page: try again later
    kForm,          // a whole page with the order marker: the order awaits shipment
    kNotAwaiting,   // the marketplace's page saying this order cannot be consigned
    kUnrecognised,  // a whole page that is none of the above
};

// `text` is the reply body, `whole` true when a 2xx reply's body arrived
// whole, `location` the reply's redirect target ("" without one), `tradeId`
// the order asked for: a not-awaiting page counts only when it names it.
ConsignPageKind ClassifyConsignPage(std::string_view text, bool whole, std::string_view location,
                                    std::string_view tradeId);

// True when `page` holds the form script's order marker "var orderId = ".
bool HasOrderMarker(std::string_view page);

}  // namespace tovanu
