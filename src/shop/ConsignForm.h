// The body of the offline consignment post, built from the marketplace's
// consignment form page: the values of 98 named fields in a fixed order,
// each percent-encoded, with the fixed pieces that choose the offline
// action, and the order identifier from the page's script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovanu {

// The percent-encodings of a field value (GBK text in).
enum class FormEncoding {
    kA,  // GBK bytes; ASCII letters, digits, "-" and "." stay
    kB,  // UTF-8 bytes; ASCII letters, digits, "-" and "." stay
    kC,  // UTF-8 bytes; every byte as %XX
};

std::string EncodeFormValue(std::string_view value, FormEncoding encoding);

// The names of the copied fields, in body order.
const std::vector<std::string>& ConsignFieldNames();

// The body for `pageText` (GBK), without the tracking fields; empty when the
// page's script holds no "var orderId = ...;". A field missing from the page,
// or one without a value attribute, is sent with an empty value; the first
// element of a name counts.
std::string ConsignFormBody(std::string_view pageText, std::string_view logisticsHost);

// A form page as read for posting: the body (as ConsignFormBody gives it)
// and the fields a post cannot go without that the page lacks or leaves
// empty (the page's token and order number), in body order.
struct ConsignFormRead {
    std::string body;
    std::vector<std::string> missing;
};
ConsignFormRead ReadConsignForm(std::string_view pageText, std::string_view logisticsHost);

}  // namespace tovanu
