// The bodies the workspace sends: the gift order and the member-centre login.
#pragma once

#include <string>
#include <string_view>

namespace tovanu {

// "type_id=" + gift item_id + "&delivery=" + sender address_id + "&receipt="
// + EncodeParam(receipt). The ids are read from the records' JSON texts and
// inserted as they stand.
std::string BuildOrderBody(std::string_view giftRecord, std::string_view senderRecord,
                           std::string_view receipt);

// "username=" + user name + "&password=" + password, each percent-encoded
// (UTF-8 bytes; ASCII letters, digits, "-" and "." unchanged), so a password
// holding "&", "+", "%" or "=" arrives whole. `userNameUtf8` is already
// UTF-8; `passwordGbk` is GBK as typed.
std::string MemberCentreLoginBody(std::string_view userNameUtf8, std::string_view passwordGbk);

}  // namespace tovanu
