// The recipient line of one marketplace order, cut from its order-detail
// page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovanu {

// The longest recipient line (without its CR LF) that goes into the box; a
// longer one is no real address.
inline constexpr std::size_t kMaxRecipientLine = 1024;

// The page's script holds the order data as "var data = JSON.parse('...');";
// the address at tabs[0].content.address has the pieces name, mobile,
// address and postcode separated by full-width commas. The line is every
// piece but the last followed by ",", then `orderNumber` in place of the
// postcode; a line break or any other control character but tab inside a
// piece becomes a space, so that one order stays one line of plain text. An
// address without pieces gives "" (no order number). nullopt when the page
// does not hold exactly one data block.
std::optional<std::string> RecipientLineFromDetail(std::string_view pageText,
                                                   std::string_view orderNumber);

}  // namespace tovanu
