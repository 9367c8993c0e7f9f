#include "shop/ConsignPage.h"

#include "data/Text.h"

namespace tovanu {

namespace {

constexpr std::string_view kLoginPath = "/member/login.jhtml";

// The page's last tag closes the html element.
bool EndsAsDocument(std::string_view page) {
    const std::size_t last = page.find_last_not_of(" \t\r\n");
    if (last == std::string_view::npos) return false;
    const std::string_view trimmed = page.substr(0, last + 1);
    constexpr std::string_view kEnd = "</html>";
    return trimmed.size() >= kEnd.size() &&
           text::EqualsIgnoreCase(trimmed.substr(trimmed.size() - kEnd.size()), kEnd);
}

}  // namespace

bool HasOrderMarker(std::string_view page) {
    return page.find("var orderId = ") != std::string_view::npos;
}

ConsignPageKind ClassifyConsignPage(std::string_view text, bool whole, std::string_view location) {
    const bool marker = HasOrderMarker(text);
    // A lapsed session is sent to the login form, followed or not.
    if (location.find(kLoginPath) != std::string_view::npos ||
        (!marker && text.find(kLoginPath) != std::string_view::npos)) {
        return ConsignPageKind::kLogin;
    }
    if (!whole || !EndsAsDocument(text)) return ConsignPageKind::kUnreadable;
    return marker ? ConsignPageKind::kForm : ConsignPageKind::kNoForm;
}

}  // namespace tovanu
