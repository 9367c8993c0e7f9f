#include "shop/ConsignPage.h"

#include <string>

#include "data/Charset.h"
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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when `number` stands in `page` as a whole number, not inside a longer one.
bool NamesNumber(std::string_view page, std::string_view number) {
    if (number.empty()) return false;
    for (std::size_t at = page.find(number); at != std::string_view::npos;
         at = page.find(number, at + 1)) {
        const std::size_t end = at + number.size();
        if ((at == 0 || !IsDigit(page[at - 1])) && (end == page.size() || !IsDigit(page[end])))
            return true;
    }
    return false;
}

const std::string& BusyMark() {
    static const std::string mark = charset::Gbk("系统繁忙");
    return mark;
}

const std::string& NotAwaitingMark() {
    static const std::string mark = charset::Gbk("当前状态不能发货");
    return mark;
}

}  // namespace

bool HasOrderMarker(std::string_view page) {
    return page.find("var orderId = ") != std::string_view::npos;
}

ConsignPageKind ClassifyConsignPage(std::string_view text, bool whole, std::string_view location,
                                    std::string_view tradeId) {
    const bool marker = HasOrderMarker(text);
    // A lapsed session is sent to the login form, followed or not.
    if (location.find(kLoginPath) != std::string_view::npos ||
        (!marker && text.find(kLoginPath) != std::string_view::npos)) {
        return ConsignPageKind::kLogin;
    }
    // Busy, whole or not: either way nothing is known and it is worth a retry.
    if (!marker && text.find(BusyMark()) != std::string_view::npos) return ConsignPageKind::kBusy;
    if (!whole || !EndsAsDocument(text)) return ConsignPageKind::kUnreadable;
    if (marker) return ConsignPageKind::kForm;
    if (text.find(NotAwaitingMark()) != std::string_view::npos && NamesNumber(text, tradeId))
        return ConsignPageKind::kNotAwaiting;
    return ConsignPageKind::kUnrecognised;
}

}  // namespace tovanu
