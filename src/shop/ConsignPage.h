// What one fetch of an order's consignment form page shows. Only a page seen
// whole tells anything about the order: a reply cut short, an empty one or
// one that is no whole HTML document is unreadable, never "shipped".
#pragma once

#include <string_view>

namespace tovanu {

enum class ConsignPageKind {
    kUnreadable,  // no 2xx reply, a body cut short, or no whole HTML document
    kLogin,       // the login page, or a redirect to it
    kForm,        // a whole page with the order marker: the order awaits shipment
    kNoForm,      // a whole page without it: the order no longer awaits shipment
};

// `text` is the reply body, `whole` true when a 2xx reply's body arrived
// whole, `location` the reply's redirect target ("" without one).
ConsignPageKind ClassifyConsignPage(std::string_view text, bool whole, std::string_view location);

// True when `page` holds the form script's order marker "var orderId = ".
bool HasOrderMarker(std::string_view page);

}  // namespace tovanu
