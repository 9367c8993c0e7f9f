// The marketplace's behaviour, independent of any HTTP server: a trade host
// and a logistics host, told apart by the request's host name, with a seller
// login whose session cookies are shared by both hosts (set on their common
// parent domain). Orders come from the MarketOrderBook that the member
// site's order-number lookup shares. Every call is safe from several server
// threads.
//
// Trade host: /trade/itemlist/list_sold_items.htm (page),
// /trade/itemlist/asyncSold.htm (JSON list of the orders awaiting shipment,
// paged by prePageNo), /trade/detail/trade_order_detail.htm?biz_order_id=
// (page whose script holds the order data as a JSON.parse('...') text).
// Logistics host: /user/logis_tools.htm (page naming the seller in
// AES_CONFIG.username), /member/login.jhtml (login form),
// /user/consign.htm?trade_id= (consignment form; its POST ships the order).
// A request without a session is redirected to the login form.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/MarketOrderBook.h"
#include "sim/MemberSite.h"
#include "tovanu/DeploymentConfig.h"

namespace tovanu::sim {

struct MarketSeller {
    std::string loginName;  // UTF-8; also the shop name the tools page shows
    std::string password;
};

struct MarketRequest {
    std::string host;  // host name without port, as the Host header names it
    std::string method;
    std::string path;   // without the query
    std::string query;  // text after "?", "" without one
    std::string cookieHeader;
    std::string body;
};

// One reply spoilt on the way out, after the site handled the request (a
// consignment post has shipped the order by then).
struct ReplyCut {
    enum class Kind {
        kCut,        // the whole length announced, keepBytes of the body sent, connection closed
        kShortened,  // only the first keepBytes of the body, sent as a whole reply
    };
    std::string method;  // "GET", "POST"
    std::string path;    // "/user/consign.htm"
    int nth = 1;         // the nth request of that method and path since the faults were set
    std::size_t keepBytes = 0;
    Kind kind = Kind::kCut;
};

// One request answered with another page instead of being handled (nothing
// changes on the site): by default the marketplace's busy page.
struct ReplacedReply {
    std::string method;  // "GET", "POST"
    std::string path;    // "/user/consign.htm"
    int nth = 1;         // the nth request of that method and path since the faults were set
    std::string body;    // the page's body markup (UTF-8); "" for the busy page
};

// One request handled as usual (a consignment post ships its order), then
// its reply held until the client closes the connection or the faults change.
struct ReplyHold {
    std::string method;  // "POST"
    std::string path;    // "/user/consign.htm"
    int nth = 0;  // the nth request of that method and path since the faults were set; 0: off
};

// The nth request of a method and path, handled at once and answered
// `delay` later: a page that loads slowly on one computer while another
// goes on.
struct SlowRequest {
    std::string method;  // "GET"
    std::string path;    // "/user/consign.htm"
    int nth = 0;  // the nth request of that method and path since the faults were set; 0: off
    std::chrono::milliseconds delay{0};
};

// The refusal a consignment post of MarketFaults::refuseConsignmentOf gets (UTF-8).
inline constexpr char kRefusedConsignmentText[] = "买家已申请退款，该订单暂不能发货";

// Faults on request, changed at run time with MarketSite::SetFaults.
struct MarketFaults {
    // Once this many sold-order pages were served, every session lapses
    // (0: never).
    int lapseAfterSoldPages = 0;
    // With lapseAfterSoldPages: the sessions lapse once, when that many
    // sold-order pages were served, and logins after that keep working.
    bool lapseOnce = false;
    // The sold-order list never gets past this page: a request for a later
    // page is answered with this one (0: off).
    int stuckPage = 0;
    // Consignment posts are answered with this error text (UTF-8) and ship
    // nothing ("": off).
    std::string refuseConsignments;
    // Consignment posts for these orders are answered with
    // kRefusedConsignmentText and ship nothing; other orders ship as usual.
    std::vector<std::string> refuseConsignmentOf;
    // Once this many consignment posts were received, every session lapses
    // (0: never).
    int lapseAfterConsignments = 0;
    // Applied by the server around the site: each reply waits this long,
    // and with dropReplies the connection closes halfway through the body.
    // A client that closes the connection meanwhile is recorded as such
    // (RecordedRequest::closedBeforeReply). With hangReplies every reply is
    // held until the client closes the connection or the faults change: a
    // marketplace that stopped answering.
    std::chrono::milliseconds slowReply{0};
    bool hangReplies = false;
    bool dropReplies = false;
    std::vector<ReplyCut> cutReplies;
    std::vector<ReplacedReply> replacedReplies;
    ReplyHold holdReply;
    // Applied by the server (see SlowRequest).
    SlowRequest slowRequest;
    // The detail page of this order is cut off in the middle of its data
    // ("": off).
    std::string cutDetailOf;
    // Applied by the server: the detail pages of these orders are answered
    // this much later than the others (handled at once, the reply held
    // until then, or until the order's entry leaves the faults).
    std::map<std::string, std::chrono::milliseconds> slowDetails;
    // Applied by the server: the detail pages of this order and of every
    // order after it in the book break off halfway, as with dropReplies,
    // in whatever order their requests come ("": off).
    std::string breakOffDetailsFrom;
};

struct MarketSiteOptions {
    std::string tradeHost = config::kTradeHost;
    std::string logisticsHost = config::kLogisticsHost;
    std::vector<MarketSeller> sellers = {{kDemoSellerName, kDemoSellerPassword}};
    std::size_t pageSize = 15;
    // The consignment form is padded with filler markup to at least this
    // many bytes, and carries this many extra fields (for load tests).
    std::size_t formMinimumBytes = 0;
    std::size_t extraFormFields = 0;
};

// One consignment post as the site received it.
struct Consignment {
    std::string tradeId;  // from the address
    std::string body;     // raw, byte for byte
    bool tokenMatched = false;
    bool accepted = false;
    std::string mailNo, companyCode;  // decoded
};

// One field of the consignment form: its name and value (UTF-8), nullopt for
// an input without a value attribute.
using FormField = std::pair<std::string, std::optional<std::string>>;

class MarketSite {
public:
    MarketSite(std::shared_ptr<MarketOrderBook> orders, MarketSiteOptions options = {});
    MarketSite(const MarketSite&) = delete;
    MarketSite& operator=(const MarketSite&) = delete;

    SiteReply Handle(const MarketRequest& request);

    const std::string& TradeHost() const { return options_.tradeHost; }
    const std::string& LogisticsHost() const { return options_.logisticsHost; }
    // The domain the session cookies are set on (".taobao.com"), "" when the
    // two hosts share no parent domain (cookies are then host-only).
    const std::string& CookieDomain() const { return cookieDomain_; }

    void AddSeller(MarketSeller seller);
    MarketFaults Faults() const;
    // Sets the faults and starts counting requests for cutReplies anew.
    void SetFaults(MarketFaults faults);
    // Counts one request of `method` and `path`; the cut its reply gets, if any.
    std::optional<ReplyCut> TakeReplyCut(std::string_view method, std::string_view path);
    // Counts one request of `method` and `path` for holdReply; the faults'
    // generation when its reply is to be held.
    std::optional<unsigned> TakeReplyHold(std::string_view method, std::string_view path);
    // Counts one request of `method` and `path` for slowRequest; its delay
    // when it is the one, zero otherwise.
    std::chrono::milliseconds TakeSlowRequest(std::string_view method, std::string_view path);
    // Changes with every SetFaults: a held reply goes out once it differs.
    unsigned FaultsGeneration() const;
    // Ends every session now, as a marketplace login that lapsed.
    void LapseSessions();
    // The cookie text ("name=value; ...") a browser holds after `loginName`
    // logs in; "" for a wrong login. Opens a session like the login form.
    std::string LogIn(std::string_view loginName, std::string_view password);
    std::vector<Consignment> Consignments() const;
    std::size_t SoldPagesServed() const;

    // The fields of the consignment form of `order` for a session with
    // `token`, in the order the page lists them. Some fields of the client's
    // list are absent and some have no value.
    static std::vector<FormField> ConsignFormFields(const MarketOrder& order,
                                                    std::string_view token);
    // The address text of the order-detail page: name, mobile, address and
    // postcode joined by full-width commas (UTF-8).
    static std::string DetailAddress(const MarketOrder& order);

private:
    struct Session {
        std::string loginName;
        std::string token;  // _tb_token_
    };

    SiteReply Trade(const MarketRequest& request, const Session& session);
    SiteReply Logistics(const MarketRequest& request, const Session* session);
    SiteReply LoginForm(const MarketRequest& request);
    SiteReply SoldOrders(const MarketRequest& request);
    SiteReply OrderDetail(const MarketRequest& request);
    SiteReply ConsignForm(const MarketRequest& request, const Session& session);
    SiteReply ConsignPost(const MarketRequest& request, const Session& session);
    SiteReply RedirectToLogin(const MarketRequest& request) const;
    std::optional<Session> FindSession(const MarketRequest& request) const;
    // Set-Cookie values of a new session.
    std::vector<std::string> OpenSession(const std::string& loginName,
                                         std::string* cookieText = nullptr);

    std::shared_ptr<MarketOrderBook> orders_;
    MarketSiteOptions options_;
    std::string cookieDomain_;
    mutable std::mutex mutex_;
    MarketFaults faults_;
    std::unordered_map<std::string, Session> sessions_;  // cookie2 -> session
    std::vector<Consignment> consignments_;
    std::size_t soldPagesServed_ = 0;
    bool lapsedOnce_ = false;  // the lapseOnce lapse happened since the faults were set
    std::map<std::string, int> requestsSinceFaults_;  // "method path" -> count
    std::map<std::string, int> replacedCounts_;       // the same, for replacedReplies
    // The replacement of this request, if it is one of replacedReplies (counts it).
    std::optional<ReplacedReply> TakeReplacedReply(const MarketRequest& request);
    int holdCandidates_ = 0;  // requests matching holdReply since the faults were set
    int slowCandidates_ = 0;  // requests matching slowRequest since the faults were set
    unsigned faultsGeneration_ = 0;
    unsigned long long nextSerial_ = 1;
};

}  // namespace tovanu::sim
