/*
 * Assembles two key=value request bodies from JSON record fields and text arguments, passing the
 * text arguments through an encoder before joining.
 */
#include "workspace/OrderRequest.h"

#include "data/Encoding.h"
#include "data/JsonDocument.h"
#include "member/MemberApi.h"

namespace tovanu {

namespace {

std::string RecordField(std::string_view record, std::string_view field) {
    JsonDocument document;
    document.Parse(record);
    return document.GetText(field);
}

}  // namespace

std::string BuildOrderBody(std::string_view giftRecord, std::string_view senderRecord,
                           std::string_view receipt) {
    return "type_id=" + RecordField(giftRecord, "item_id") +
           "&delivery=" + RecordField(senderRecord, "address_id") +
           "&receipt=" + MemberApi::EncodeParam(receipt);
}

// The password is turned from GBK into UTF-8 before encoding, because the escapes are made from
// bytes; the user name skips that step.
std::string MemberCentreLoginBody(std::string_view userNameUtf8, std::string_view passwordGbk) {
    return "username=" + UrlEncode(userNameUtf8, true, false) +
           "&password=" + UrlEncode(TextToUtf8Bytes(passwordGbk), true, false);
}

}  // namespace tovanu
