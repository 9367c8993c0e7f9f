#include "workspace/PlacementGuard.h"

#include <ctime>
#include <set>

#include "data/Charset.h"
#include "data/LocalTime.h"
#include "http/TransportSettings.h"
#include "journal/MarketOrderNumber.h"
#include "member/OrderQuery.h"

namespace tovanu {

namespace {

// "12-16 17:50".
std::string ShortTime(std::int64_t at) {
    const std::tm t = LocalTime(at);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d %H:%M", &t);
    return text;
}

// "3561…001": enough of a long number to recognise it.
std::string ShortNumber(const std::string& number) {
    // Cutting starts at nine characters, since four leading and three trailing ones are kept:
    // "123456789" becomes "1234…789".
    if (number.size() <= 8) return number;
    return number.substr(0, 4) + charset::Gbk("…") + number.substr(number.size() - 3);
}

// "15:33" on the day of `now`, "12-16 17:50" on another.
std::string SentTime(std::int64_t at, std::int64_t now) {
    const std::tm t = LocalTime(at);
    const std::tm today = LocalTime(now);
    if (t.tm_year != today.tm_year || t.tm_yday != today.tm_yday) return ShortTime(at);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &t);
    return text;
}

// A whole answer of the order list: the site said yes and gave a list.
bool IsWholeList(const JsonDocument& reply) {
    return reply.GetText("status") == "1" && reply.GetType("list") == JsonDocument::kArray;
}

// What the question says of an earlier order to the same row.
std::string EarlierOrder(const GiftOrderEntry& entry, std::int64_t now) {
    if (entry.state == GiftOrderState::kPlaced) {
        return charset::Gbk(" 已于 ") + ShortTime(entry.sentAt) + charset::Gbk(" 下过礼品");
    }
    if (now - entry.sentAt < PlacementGuard::LandsWithin()) {
        return charset::Gbk(" 于 ") + SentTime(entry.sentAt, now) +
               charset::Gbk(" 下单结果未知，会员站可能仍在处理");
    }
    return charset::Gbk(" 已于 ") + ShortTime(entry.sentAt) + charset::Gbk(" 下单，结果未知");
}

// One gift order of the member site's list.
struct SiteOrder {
    std::string orderNo, tradeId, name, phone, time;
};

// The site's list carries the marketplace order number in rec_zipcode, which is why `tradeId` is
// read from there. A list count of zero gives an empty vector.
std::vector<SiteOrder> ListOf(const JsonDocument& reply) {
    std::vector<SiteOrder> orders;
    const int count = reply.GetCount("list");
    for (int i = 0; i < count; ++i) {
        const std::string path = "list[" + std::to_string(i) + "].";
        orders.push_back({reply.GetText(path + "order_no"), reply.GetText(path + "rec_zipcode"),
                          reply.GetText(path + "rec_name"), reply.GetText(path + "rec_mobile"),
                          reply.GetText(path + "order_time")});
    }
    return orders;
}

// "12-16 17:50" of the site's "2026-12-16 17:50:12".
std::string SiteShortTime(const std::string& time) {
    return time.size() >= 16 ? time.substr(5, 11) : time;
}

}  // namespace

PlacementGuard::PlacementGuard(const MemberApi& api, ShipmentJournal* journal, bool required)
    : api_(api), journal_(journal), required_(required) {}

std::int64_t PlacementGuard::LandsWithin() {
    return TransportSettings::InetDefaults().total.count() + 60;
}

std::optional<JsonDocument> PlacementGuard::SiteOrders(std::int64_t from, std::int64_t now) const {
    JsonDocument reply = api_.QueryOrders(OrderQueryFields(from, now + 60));
    if (!IsWholeList(reply)) return std::nullopt;
    return reply;
}

void PlacementGuard::SettleUnknown(std::int64_t now) {
    const std::vector<GiftOrderEntry> unknown = journal_->UnknownPlacements();
    if (unknown.empty()) return;
    // The list from a minute before the oldest unanswered request.
    const std::optional<JsonDocument> reply = SiteOrders(unknown.front().sentAt - 60, now);
    if (!reply) return;  // still unknown; the question below names them
    const std::vector<SiteOrder> site = ListOf(*reply);
    std::set<std::string> taken;  // member-site orders already matched
    for (const GiftOrderEntry& entry : unknown) {
        const SiteOrder* match = nullptr;
        for (const SiteOrder& order : site) {
            if (taken.count(order.orderNo) != 0) continue;
            // Imported rows by their marketplace order number, typed rows
            // (a postcode in that field) by name and phone.
            const bool same = IsMarketOrderNumber(entry.tradeId)
                                  ? order.tradeId == entry.tradeId
                                  : order.name == entry.name && order.phone == entry.phone;
            if (same) {
                match = &order;
                break;
            }
        }
        if (match) {
            taken.insert(match->orderNo);
            if (journal_->SettlePlacement(entry.id, true, match->orderNo)) ++settledPlaced_;
        } else if (now - entry.sentAt >= LandsWithin()) {
            // Missing from the whole list, and it can no longer land.
            journal_->SettlePlacement(entry.id, false, "");
        }
    }
}

std::string PlacementGuard::Review(const std::vector<RecipientRow>& rows,
                                   const std::vector<bool>& checked, std::int64_t now) {
    error_.clear();
    settledPlaced_ = 0;
    if (!journal_) {
        if (required_) error_ = charset::Gbk("发货记录无法使用，为免重复付款，暂不能下单。");
        return {};
    }
    SettleUnknown(now);
    seenUpTo_ = journal_->LastGiftOrderId();
    const std::optional<JsonDocument> site = SiteOrders(now - kSiteLookBack, now);
    const std::vector<SiteOrder> siteOrders = site ? ListOf(*site) : std::vector<SiteOrder>();

    constexpr int kNamed = 5;
    std::string question;
    int named = 0, more = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < checked.size() && !checked[i]) continue;
        const RecipientRow& row = rows[i];
        std::string seen;  // "的订单 3561…001 已于 12-16 17:50 下过礼品" and the like
        if (IsMarketOrderNumber(row.orderNumber)) {
            const std::string order = charset::Gbk("的订单 ") + ShortNumber(row.orderNumber);
            if (const auto entry = journal_->LatestGiftOrder(row.orderNumber)) {
                seen = order + EarlierOrder(*entry, now);
            } else {
                for (const SiteOrder& placed : siteOrders) {
                    if (placed.tradeId != row.orderNumber) continue;
                    seen = order + charset::Gbk(" 已于 ") + SiteShortTime(placed.time) +
                           charset::Gbk(" 在会员站下过礼品");
                    break;
                }
            }
        } else if (const auto entry =
                       journal_->LatestGiftOrderTo(row.name, row.phone, now - kSiteLookBack)) {
            // A typed row has no order number: the same person within the
            // last days counts.
            seen = charset::Gbk("的收件人 ") + row.name + EarlierOrder(*entry, now);
        }
        if (seen.empty()) continue;
        if (named == kNamed) {
            ++more;
            continue;
        }
        if (named++ > 0) question += charset::Gbk("；");
        question += charset::Gbk("第 " + std::to_string(i + 1) + " 行") + seen;
    }
    if (more > 0) question += charset::Gbk("；另有 " + std::to_string(more) + " 行同样情况");
    if (!site) {
        question +=
            charset::Gbk(question.empty() ? "会员站没有回应，无法核对其他电脑下过的礼品"
                                          : "（会员站没有回应，无法核对其他电脑下过的礼品）");
    }
    if (question.empty()) return {};
    return question + charset::Gbk("，仍然下单？");
}

bool PlacementGuard::Begin(const std::vector<RecipientRow>& rows, const std::vector<bool>& checked,
                           const std::string& gift, const std::string& sender,
                           const std::string& unitPrice, std::int64_t now) {
    attempt_.reset();
    if (!journal_) {
        if (!required_) return true;
        error_ = charset::Gbk("发货记录无法使用，为免重复付款，暂不能下单。");
        return false;
    }
    std::vector<GiftOrderEntry> entries;
    std::vector<std::size_t> rowOf;  // the row of each entry
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < checked.size() && !checked[i]) continue;
        rowOf.push_back(i);
        GiftOrderEntry entry;
        entry.tradeId = IsMarketOrderNumber(rows[i].orderNumber) ? rows[i].orderNumber : "";
        entry.recipient = RowToRecipientLine(rows[i]);
        entry.name = rows[i].name;
        entry.phone = rows[i].phone;
        entry.gift = gift;
        entry.sender = sender;
        entry.unitPrice = unitPrice;
        entries.push_back(std::move(entry));
    }
    const PlacementClaim claim = journal_->ClaimPlacement(entries, now, seenUpTo_);
    switch (claim.result) {
        case PlacementClaim::Result::kClaimed:
            attempt_ = claim.attemptId;
            return true;
        case PlacementClaim::Result::kTaken:
            error_ =
                charset::Gbk("第 " + std::to_string(rowOf[claim.row] + 1) +
                             " 行刚在另一处下了单，为免重复付款，未下单。请重新点击下单核对。");
            return false;
        case PlacementClaim::Result::kFailed:
            break;
    }
    error_ = journal_->LastError() + charset::Gbk("，未下单。");
    return false;
}

// Does nothing when Begin ran without a journal; clearing the id makes a repeated call a no-op.
void PlacementGuard::Placed() {
    if (journal_ && attempt_) journal_->ConfirmPlacement(*attempt_);
    attempt_.reset();
}

void PlacementGuard::Refused() {
    if (journal_ && attempt_) journal_->CancelPlacement(*attempt_);
    attempt_.reset();
}

}  // namespace tovanu
