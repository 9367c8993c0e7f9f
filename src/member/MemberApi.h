// The member-site client: the member session, request signing and one
// operation per member-site endpoint.
//
// Every endpoint call POSTs "http://" + site domain + path with a form body
// that starts with the signed fields (username, token, time) and returns the
// reply parsed into a new JsonDocument that the caller owns. The reply bytes
// are taken as GBK text without conversion. No operation fails outright: an
// unreachable site or a reply that is not JSON gives a document whose
// members all read as "".
//
// Texts in and out are GBK, except the stored user name, which holds the
// UTF-8 bytes that were sent.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "data/JsonDocument.h"
#include "member/MemberSession.h"

namespace tovanu {

class MemberApi {
public:
    // Sends one POST of `body` to `url` and returns the reply body bytes
    // (empty when nothing came back).
    using Sender = std::function<std::string(const std::string& url, const std::string& body)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `siteDomain` is the host (and port) every URL is built on. Without a
    // sender the calls go through InetRequest; without a clock the system
    // clock signs them.
    explicit MemberApi(std::string siteDomain = {}, Sender sender = {}, Clock clock = {});

    void SetSiteDomain(std::string siteDomain) { siteDomain_ = std::move(siteDomain); }
    const std::string& SiteDomain() const { return siteDomain_; }

    // The operations, in the order of the client's operation table (a copy
    // of the object is its clone).
    std::string GetUserName() const { return session_.userName; }
    std::string GetPassword() const { return session_.password; }
    std::string GetBalance() const { return session_.balance; }
    std::string GetLevel() const { return session_.level; }
    // Logs in; the session takes the new values only when the reply's status
    // is "1" and its info.username is not empty.
    JsonDocument Login(std::string_view userName, std::string_view password);
    // Reads the balance and level again with the stored login (the login
    // request itself); true, with the session's two replaced, when the site
    // answered yes with a balance.
    bool RefreshBalance();
    // The same read, with the site's reply (status, msg) for the caller.
    JsonDocument ReadBalance();
    // How many logins (Login calls) the site accepted so far.
    int Logins() const { return logins_; }
    // "username=" + stored user name + "&token=" + token + "&time=" + time,
    // signed with a fresh time stamp.
    std::string BuildAuthQuery() const;
    JsonDocument GetGiftTypes() const;
    JsonDocument GetDhGiftTypes() const;
    JsonDocument GetSenderAddresses() const;
    // Sends both texts through EncodeParam, with is_type=1.
    JsonDocument LookupOrderAddresses(std::string_view orderNumbers,
                                      std::string_view addresses) const;
    // `fields` go after "&" unchanged.
    JsonDocument PlaceOrder(std::string_view fields) const;
    JsonDocument PlaceDhOrder(std::string_view fields) const;
    JsonDocument QueryOrders(std::string_view fields) const;
    // Trimmed of half- and full-width spaces, turned into UTF-8 and
    // percent-encoded (ASCII letters, digits, "-" and "." stay).
    static std::string EncodeParam(std::string_view text);

    const MemberSession& Session() const { return session_; }

private:
    JsonDocument Send(std::string_view path, const std::string& body) const;
    std::string TimeStamp() const;

    std::string siteDomain_;
    Sender sender_;
    Clock clock_;
    MemberSession session_;
    int logins_ = 0;
};

// md5(userName + md5(password) + time), both digests lower-case hex.
std::string SignMemberRequest(std::string_view userName, std::string_view password,
                              std::string_view time);

}  // namespace tovanu
