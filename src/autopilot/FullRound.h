// One round of 全自动, without windows or timers: the shop's paid orders
// awaiting shipment imported (the journal passes over those that got a
// gift), each line checked as 检测格式是否正确 checks it, the rows decided by
// RoundPlan under the seller's limits (today's spend from the journal's
// placements, the balance from the member site), and one gift order placed
// for the chosen rows through the placement guard and the journal, with the
// body the workspace page sends.
//
// A row is never ordered silently: when the guard's review has a question
// about the chosen rows (a gift within 7 days, a site that did not answer),
// the rows are held with its words; when the site refuses the order, with
// the site's message. A placement without an answer stays unknown in the
// journal and so counts against the budget of the rounds after it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tovanu {

class MemberApi;
class ShipmentJournal;
class ShopClient;

class FullRound {
public:
    struct Settings {
        // The gift type and the sender address as the workspace page keeps
        // them: the JSON texts of the member site's list items.
        std::string giftRecord;
        std::string senderRecord;
        std::int64_t priceCap = 0;     // per order, in 分
        std::int64_t dailyBudget = 0;  // in 分
        std::set<std::string> dismissedOrders;
    };

    // A row held for the seller (GBK texts).
    struct HeldRow {
        std::string orderNumber;
        std::string line;  // the recipient line as imported
        std::string reason;
    };

    enum class Placement { kNone, kPlaced, kRefused, kUnknown };

    // How the member site answered the round's balance read.
    enum class MemberAnswer { kNotAsked, kAnswered, kLoginRefused, kRefused, kSilent };

    struct Result {
        std::int64_t at = 0;      // when the round ran, seconds since the epoch
        int newOrders = 0;        // lines the import added
        int ordered = 0;          // rows the member site confirmed
        std::int64_t amount = 0;  // what they cost, in 分
        int unknown = 0;          // rows sent without an answer
        std::vector<HeldRow> held;
        // The order numbers the import brought and those sent in the gift
        // order (placed or unknown), for the day's counts.
        std::vector<std::string> importedOrders;
        std::vector<std::string> sentOrders;
        Placement placement = Placement::kNone;
        std::string importMessage;  // the import's final message
        std::string siteMessage;    // the member site's answer to the order

        // What the round saw of its peers, for the schedule's pauses.
        bool shopLoginLapsed = false;  // the import met the shop's login page
        bool marketSilent = false;     // the marketplace gave no answer
        MemberAnswer balanceAnswer = MemberAnswer::kNotAsked;
        bool memberSilent = false;   // the balance read or the order got no answer
        std::string journalError;    // the journal could not be read or written
        std::int64_t unitPrice = 0;  // the gift's, in 分
        std::int64_t balance = -1;   // as read this round, in 分; -1: not read
        bool balanceShort = false;   // a row was held for want of balance
        bool budgetReached = false;  // a row was held "今日预算已用完"

        // "全自动：16:20 新单5，下单4（￥6.00），待处理1", with "，结果未知N"
        // after the orders when some got no answer.
        std::string StatusText() const;
    };

    // The journal may be null: then nothing is ordered (today's spend
    // cannot be known). Every object must outlive the round.
    FullRound(MemberApi& api, ShopClient& shop, ShipmentJournal* journal);
    ~FullRound();
    FullRound(const FullRound&) = delete;
    FullRound& operator=(const FullRound&) = delete;

    // The whole round at once.
    Result Run(const Settings& settings, std::int64_t now);

    // The round in three steps, each a few requests, so that a caller on
    // the event loop can let the seller's input in between: Start, then
    // Import (the shop's pages and details), Decide (the checks, the
    // balance, the plan and the guard's review; false when nothing is to be
    // placed), Place (the one gift order). Outcome() is final after the
    // last step that ran.
    void Start(const Settings& settings, std::int64_t now);
    void Import();
    bool Decide();
    void Place();
    const Result& Outcome() const { return result_; }

private:
    class Collector;
    struct Work;

    void Finish();

    MemberApi& api_;
    ShopClient& shop_;
    ShipmentJournal* journal_;
    Result result_;
    std::unique_ptr<Work> work_;
};

}  // namespace tovanu
