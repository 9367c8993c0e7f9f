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
//
// Every round, however it ends, is recorded in the journal with the
// decision for each of its rows (ordered, held with the reason, skipped as
// dismissed), under the shop's name; the orders the seller dismissed there
// are skipped.
#pragma once

#include <cstdint>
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
        // Skipped, besides those the journal holds as dismissed.
        std::set<std::string> dismissedOrders;
    };

    // A row held for the seller (GBK texts).
    struct HeldRow {
        std::string orderNumber;
        std::string line;  // the recipient line as imported
        std::string reason;
    };

    enum class Placement { kNone, kPlaced, kRefused, kUnknown };

    struct Result {
        std::int64_t at = 0;      // when the round ran, seconds since the epoch
        int newOrders = 0;        // lines the import added
        int ordered = 0;          // rows the member site confirmed
        std::int64_t amount = 0;  // what they cost, in 分
        int unknown = 0;          // rows sent without an answer
        std::vector<HeldRow> held;
        Placement placement = Placement::kNone;
        std::string importMessage;  // the import's final message
        std::string siteMessage;    // the member site's answer to the order
        // Why the round could not be recorded in the journal (GBK), "" when
        // it was: the journal is not writable, nothing more may be ordered.
        std::string journalError;

        // "全自动：16:20 新单5，下单4（￥6.00），待处理1", with "，结果未知N"
        // after the orders when some got no answer.
        std::string StatusText() const;
    };

    // The journal may be null: then nothing is ordered (today's spend
    // cannot be known). Every object must outlive the round.
    FullRound(MemberApi& api, ShopClient& shop, ShipmentJournal* journal);

    Result Run(const Settings& settings, std::int64_t now);

private:
    class Collector;

    MemberApi& api_;
    ShopClient& shop_;
    ShipmentJournal* journal_;
};

}  // namespace tovanu
