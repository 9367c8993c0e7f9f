#include "member/MemberApi.h"

#include "data/Encoding.h"
#include "data/Text.h"
#include "http/InetRequest.h"
#include "member/TimeStamp.h"

namespace tovanu {

namespace {

std::string PostWithInetRequest(const std::string& url, const std::string& body) {
    InetRequestOptions options;
    options.method = 1;
    options.bodyText = body;
    return InetRequest(url, options);
}

}  // namespace

std::string SignMemberRequest(std::string_view userName, std::string_view password,
                              std::string_view time) {
    // The password enters the outer hash as a digest, not as text. For name "ab" and time
    // "1700000000" the outer input is "ab", 32 hex digits and those 10 digits, 44 characters.
    std::string signedText(userName);
    signedText += Md5OfText(password);
    signedText += time;
    return Md5OfText(signedText);
}

// Empty functions are replaced here, since calling an empty std::function throws.
MemberApi::MemberApi(std::string siteDomain, Sender sender, Clock clock)
    : siteDomain_(std::move(siteDomain)),
      sender_(sender ? std::move(sender) : Sender(PostWithInetRequest)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

std::string MemberApi::TimeStamp() const {
    // The short form drops the milliseconds: 1700000000123 ms is sent as "1700000000".
    return MakeTimeStamp(true, clock_());
}

JsonDocument MemberApi::Send(std::string_view path, const std::string& body) const {
    const std::string url = "http://" + siteDomain_ + std::string(path);
    JsonDocument reply;
    reply.Parse(sender_(url, body));
    return reply;
}

JsonDocument MemberApi::Login(std::string_view userName, std::string_view password) {
    const std::string time = TimeStamp();
    // The name goes out as raw UTF-8 bytes, not percent-encoded.
    const std::string utf8Name = TextToUtf8Bytes(userName);
    const std::string body = "username=" + utf8Name +
                             "&token=" + SignMemberRequest(utf8Name, password, time) +
                             "&time=" + time;
    JsonDocument reply = Send("/Api/userinfo", body);
    if (reply.GetText("status") == "1") {
        const JsonDocument info = reply.GetObject("info");
        if (!info.GetText("username").empty()) {
            session_.userName = utf8Name;
            session_.password = std::string(password);
            session_.balance = info.GetText("balance");
            session_.level = info.GetText("level");
            ++logins_;
        }
    }
    return reply;
}

bool MemberApi::RefreshBalance() {
    return ReadBalance().GetText("status") == "1" && !session_.balance.empty();
}

JsonDocument MemberApi::ReadBalance() {
    if (session_.userName.empty()) return {};
    JsonDocument reply = Send("/Api/userinfo", BuildAuthQuery());
    const JsonDocument info = reply.GetObject("info");
    if (reply.GetText("status") != "1" || info.GetText("balance").empty()) {
        // Not a whole answer: the balance read did not happen.
        if (reply.GetText("status") == "1") return {};
        return reply;
    }
    session_.balance = info.GetText("balance");
    session_.level = info.GetText("level");
    return reply;
}

std::string MemberApi::BuildAuthQuery() const {
    const std::string time = TimeStamp();
    return "username=" + session_.userName +
           "&token=" + SignMemberRequest(session_.userName, session_.password, time) +
           "&time=" + time;
}

JsonDocument MemberApi::GetGiftTypes() const {
    return Send("/Api/lipin_info", BuildAuthQuery());
}

JsonDocument MemberApi::GetDhGiftTypes() const {
    return Send("/Apidh/dh_info", BuildAuthQuery());
}

JsonDocument MemberApi::GetSenderAddresses() const {
    return Send("/Api/get_address", BuildAuthQuery());
}

JsonDocument MemberApi::LookupOrderAddresses(std::string_view orderNumbers,
                                             std::string_view addresses) const {
    return Send("/Api/order_sn", BuildAuthQuery() +
                                     "&is_type=1&order_sn=" + EncodeParam(orderNumbers) +
                                     "&address=" + EncodeParam(addresses));
}

JsonDocument MemberApi::PlaceOrder(std::string_view fields) const {
    // The fields are added unencoded, so their values must already be encoded, for instance by
    // EncodeParam.
    return Send("/Api/immediately_order", BuildAuthQuery() + "&" + std::string(fields));
}

JsonDocument MemberApi::PlaceDhOrder(std::string_view fields) const {
    return Send("/Apidh/immediately_order", BuildAuthQuery() + "&" + std::string(fields));
}

JsonDocument MemberApi::QueryOrders(std::string_view fields) const {
    return Send("/Api/get_order", BuildAuthQuery() + "&" + std::string(fields));
}

std::string MemberApi::EncodeParam(std::string_view text) {
    // Trimming comes before the conversion because Trim works on the GBK text, full-width spaces
    // included.
    return UrlEncode(TextToUtf8Bytes(text::Trim(text)), true, false);
}

}  // namespace tovanu
