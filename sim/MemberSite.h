// The member site's behaviour, independent of any HTTP server: the signed
// JSON API under /Api/ and /Apidh/, the member-centre login, its page and
// its .xls download. Its state (members, gift types, gift orders, sessions)
// lives in memory. Every call is safe from several server threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/FormFields.h"
#include "sim/MarketOrderBook.h"
#include "sim/SimData.h"

namespace tovanu::sim {

struct SiteRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query
    std::string body;
    std::string cookieHeader;     // value of the Cookie header, if any
    bool bodyIncomplete = false;  // the body was over the size limit or cut short
    std::string accept{};         // value of the Accept header, if any
    // True once the client closed the connection; unset: never.
    std::function<bool()> clientGone{};
};

struct SiteReply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers
};

struct GiftOrder {
    std::string orderNo;
    std::string userName;
    std::string giftTypeId;
    std::string giftName;
    bool dh = false;  // placed through /Apidh/
    Fen price = 0;
    std::string senderAddressId;
    std::string recName, recMobile, recProvince, recCity, recDistrict, recAddress;
    std::string recZipcode;  // the receipt line's fourth field, kept as sent
    std::time_t placedAt = 0;
    std::string orderTime;  // "2024-05-01 08:05:03", local time
    std::chrono::steady_clock::time_point placedSteady;
    std::string status;  // "1" waiting, "2" tracking number issued, "0" cancelled
    std::string courier;
    std::string trackingNumber;
    int batch = 0;  // one number per successful placement
};

struct MemberSiteOptions {
    // Waiting orders get their courier and tracking number this long after
    // they were placed (checked whenever the site handles a request).
    std::chrono::milliseconds trackingDelay{std::chrono::seconds(30)};
    // A signed request's time may differ from the site's clock by this much.
    std::chrono::seconds timeWindow{std::chrono::minutes(5)};
    // Answer status as the text "1"/"0" instead of the number 1/0.
    bool statusAsText = false;
    std::size_t maxReceiptLines = 10000;
    std::size_t maxLookupNumbers = 2000;
    // A gift order with a recipient address (province, city, district and
    // street as sent) that contains one of these texts is refused whole and
    // charges nothing: addresses the site does not deliver to.
    std::vector<std::string> refusedAddresses{};
};

// A change of every gift type's price, in both lists: to `to` when it is
// set, otherwise up by `by`.
struct GiftPriceChange {
    Fen by = 100;
    std::optional<Fen> to{};
};

class MemberSite {
public:
    MemberSite(SimSeed seed, std::shared_ptr<MarketOrderBook> marketOrders,
               MemberSiteOptions options = {});
    ~MemberSite();
    MemberSite(const MemberSite&) = delete;
    MemberSite& operator=(const MemberSite&) = delete;

    SiteReply Handle(const SiteRequest& request);

    // The token a client sends: md5(userName + md5(password) + time).
    static std::string Sign(std::string_view userName, std::string_view password,
                            std::string_view time);

    // Controls for tests and the demo.
    void AddMember(SimMember member);  // replaces a member of the same name
    std::optional<SimMember> FindMember(std::string_view userName) const;
    bool SetBalance(std::string_view userName, Fen balance);
    std::vector<GiftOrder> Orders();  // every gift order, in placement order
    // Issues courier and tracking number to every waiting order now; returns
    // how many changed.
    int IssueTrackingNumbers();
    bool CancelOrder(std::string_view orderNo);
    void SetTrackingDelay(std::chrono::milliseconds delay);
    void SetStatusAsText(bool asText);
    // Refuses gift orders to addresses containing `text` from now on (see
    // MemberSiteOptions::refusedAddresses).
    void RefuseAddress(std::string text);
    // Changes every gift type's price; placements from then on pay it.
    void ChangeGiftPrices(const GiftPriceChange& change);
    // One gift type's price; false when there is no such type.
    bool SetGiftPrice(std::string_view id, bool dh, Fen price);
    // Where the member centre's download link points ("http://host:port");
    // empty: the site's own origin.
    void SetExportOrigin(std::string origin);
    // Holds every /Api/ and /Apidh/ reply back this long (0: none), or only
    // those to `onlyPath` when it is given; a long delay stands for a site
    // that never answers. Ends early when the delay is set again or the site
    // is destroyed.
    void SetApiDelay(std::chrono::milliseconds delay, std::string onlyPath = {});
    // The replies to the next `count` requests to `path` are lost after the
    // site handled them (an order placed and charged all the same).
    void DropRepliesAfterHandling(std::string path, int count);
    // Counts one request to `path`: true when its reply is to be lost.
    bool TakeDroppedReply(std::string_view path);
    // The `nth` request to `path` from now on is handled (an order placed
    // and charged) and its reply then held until the client goes away or
    // this is set again; nth 0 holds nothing.
    void HoldReplyAfterHandling(std::string path, int nth);
    // Counts one request to `path`: the hold's number when its reply is to
    // be held.
    std::optional<unsigned> TakeReplyHold(std::string_view path);
    // True while the hold numbered `hold` is the one set.
    bool ReplyHoldSet(unsigned hold) const;
    // The nth of the hold last set.
    int ReplyHoldAt() const;
    MarketOrderBook& MarketOrders() { return *marketOrders_; }
    // The member's login lapses: signed requests are refused with
    // "签名验证失败，请重新登录" until the client logs in again, which is the
    // first /Api/userinfo after such a refusal.
    void LapseLogins();
    bool LoginsLapsed() const;

private:
    struct MemberState;

    SiteReply HandleApi(const SiteRequest& request);
    SiteReply Login(MemberState& member);
    SiteReply GiftTypes(MemberState& member, bool dh);
    SiteReply SenderAddresses(MemberState& member);
    SiteReply LookupOrders(const FormFields& form);
    SiteReply PlaceOrder(MemberState& member, const FormFields& form, bool dh);
    SiteReply QueryOrders(MemberState& member, const FormFields& form);
    SiteReply CentreLogin(const SiteRequest& request);
    SiteReply CentrePage(const SiteRequest& request);
    SiteReply CentreExport(const SiteRequest& request);

    MemberState* FindState(std::string_view userName);
    MemberState* SessionMember(const SiteRequest& request);
    SiteReply Refusal(std::string_view message, int httpStatus = 200) const;
    void AdvanceOrders();
    // False when the client went away meanwhile.
    bool HoldApiReply(const SiteRequest& request);
    void Issue(GiftOrder& order);
    const GiftType* FindGiftType(std::string_view id, bool dh) const;

    std::string exportOrigin_;
    std::string dropPath_;  // guarded by mutex_
    int dropCount_ = 0;
    std::string holdPath_;  // guarded by mutex_, like the two below
    int holdNth_ = 0;       // the request to hold, counted down; 0: none
    int holdAt_ = 0;        // the nth it was set with
    unsigned holdNumber_ = 0;
    bool lapsed_ = false;        // guarded by mutex_, like the one below
    bool lapseRefused_ = false;  // a request was refused since the lapse
    std::string apiDelayPath_;   // guarded by mutex_
    std::atomic<long long> apiDelayMs_{0};
    std::atomic<unsigned> apiDelayGeneration_{0};
    std::atomic<bool> closing_{false};
    mutable std::mutex mutex_;
    MemberSiteOptions options_;
    std::vector<std::unique_ptr<MemberState>> members_;
    std::vector<GiftType> giftTypes_;
    std::vector<GiftType> dhGiftTypes_;
    std::shared_ptr<MarketOrderBook> marketOrders_;
    std::vector<GiftOrder> orders_;
    std::unordered_map<std::string, std::string> sessions_;  // session id -> user name
    std::deque<std::size_t> waiting_;  // indexes of orders with status "1", oldest first
    int nextBatch_ = 1;
    long long nextOrderSerial_ = 1;
    long long nextTrackingSerial_ = 1;
};

}  // namespace tovanu::sim
