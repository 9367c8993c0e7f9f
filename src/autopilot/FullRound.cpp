#include "autopilot/FullRound.h"

#include <ctime>
#include <limits>
#include <optional>

#include "autopilot/RoundPlan.h"
#include "data/Charset.h"
#include "data/JsonDocument.h"
#include "data/LocalTime.h"
#include "data/Text.h"
#include "data/YuanAmount.h"
#include "journal/ShipmentJournal.h"
#include "member/MemberApi.h"
#include "shop/ShopClient.h"
#include "shop/ShopView.h"
#include "workspace/OrderRequest.h"
#include "workspace/PlacementGuard.h"
#include "workspace/RecipientLines.h"

namespace tovanu {

// The recipient box of a round: the import's lines and its final message.
class FullRound::Collector : public ShopView {
public:
    explicit Collector(std::string shopName) : shopName_(std::move(shopName)) {}

    std::string RecipientText() const override { return text_; }
    void AppendRecipientText(std::string_view text) override { text_ += text; }
    void SetFetchEnabled(bool) override {}
    std::string ShopName() const override { return shopName_; }
    void SetShopName(std::string_view name) override { shopName_ = name; }
    void ShowMessage(std::string_view text) override { message_ = text; }

    const std::string& Text() const { return text_; }
    const std::string& Message() const { return message_; }

private:
    std::string shopName_;
    std::string text_;
    std::string message_;
};

namespace {

constexpr std::int64_t kWeek = 7 * 24 * 3600;

// Local midnight of the day of `now`.
std::int64_t DayStart(std::int64_t now) {
    std::tm local = LocalTime(now);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

// The sender as the workspace page's list shows it, for the journal.
std::string SenderText(const JsonDocument& item) {
    return item.GetText("consignee") + "," + item.GetText("mobile") + "," +
           item.GetText("province") + " " + item.GetText("city") + " " + item.GetText("district") +
           " " + item.GetText("address") + "," + item.GetText("zipcode");
}

// The last comma field of a line that did not pass: its order number.
std::string OrderNumberOf(std::string_view line) {
    const std::string normal = NormalizeCommas(line);
    const std::size_t comma = normal.rfind(',');
    if (comma == std::string::npos) return {};
    return std::string(text::Trim(std::string_view(normal).substr(comma + 1)));
}

// The same order, or the same person, got a gift (placed or unknown) within
// the week before `now`.
bool GiftWithinWeek(const ShipmentJournal& journal, const RecipientRow& row, std::int64_t now) {
    if (!row.orderNumber.empty()) {
        const auto entry = journal.LatestGiftOrder(row.orderNumber);
        if (entry && entry->sentAt >= now - kWeek) return true;
    }
    return journal.LatestGiftOrderTo(row.name, row.phone, now - kWeek).has_value();
}

}  // namespace

std::string FullRound::Result::StatusText() const {
    const std::tm local = LocalTime(at);
    char clock[8];
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    std::string text = charset::Gbk("全自动：") + clock + charset::Gbk(" 新单") +
                       std::to_string(newOrders) + charset::Gbk("，下单") +
                       std::to_string(ordered) + charset::Gbk("（￥") + YuanText(amount) +
                       charset::Gbk("）");
    if (unknown > 0) text += charset::Gbk("，结果未知") + std::to_string(unknown);
    text += charset::Gbk("，待处理") + std::to_string(held.size());
    return text;
}

FullRound::FullRound(MemberApi& api, ShopClient& shop, ShipmentJournal* journal)
    : api_(api), shop_(shop), journal_(journal) {}

FullRound::Result FullRound::Run(const Settings& settings, std::int64_t now) {
    Result result;
    result.at = now;

    // 1. The shop's new paid orders, into a box of the round's own.
    ShopView* shown = shop_.View();
    Collector box(shown ? shown->ShopName() : std::string());
    shop_.SetView(&box);
    shop_.FetchSoldPage(1);
    shop_.SetView(shown);
    result.importMessage = box.Message();

    // 2. Each line checked alone, so that one bad line holds only itself.
    std::vector<RoundPlan::Row> rows;
    std::vector<std::string> lines;
    for (const std::string_view line : text::SplitViews(box.Text(), "\r\n")) {
        if (text::IsBlank(line)) continue;
        RecipientCheck check = CheckRecipientText(line);
        RoundPlan::Row row;
        if (check.message.empty() && check.rows.size() == 1) {
            row.recipient = std::move(check.rows.front());
            row.addressPassed = true;
            if (journal_) row.giftWithinWeek = GiftWithinWeek(*journal_, row.recipient, now);
        } else {
            row.recipient.orderNumber = OrderNumberOf(line);
            row.addressMessage = std::move(check.message);
        }
        rows.push_back(std::move(row));
        lines.emplace_back(line);
    }
    result.newOrders = static_cast<int>(rows.size());

    // 3. The decisions under the limits.
    JsonDocument gift;
    gift.Parse(settings.giftRecord);
    const std::string unitPriceText = gift.GetText("price");
    RoundPlan::Limits limits;
    limits.unitPrice = FenFromYuanText(unitPriceText).value_or(0);
    limits.priceCap = settings.priceCap;
    limits.dailyBudget = settings.dailyBudget;
    // What keeps the whole round from ordering anything, "" when nothing does.
    std::string blocked;
    if (!FenFromYuanText(unitPriceText)) blocked = charset::Gbk("礼品单价无法识别");
    if (!journal_) {
        blocked = charset::Gbk("发货记录无法使用，为免重复付款，暂不能下单。");
    } else if (const std::optional<std::int64_t> spent = journal_->SpentSince(DayStart(now))) {
        limits.spentToday = *spent;
    } else {
        blocked = journal_->LastError();
    }
    if (api_.RefreshBalance()) {
        limits.balance = FenFromYuanText(api_.GetBalance()).value_or(0);
    } else {
        // Unread, the balance holds no row by itself: the rows the other
        // limits let through are held below with the reason it is unknown.
        limits.balance = std::numeric_limits<std::int64_t>::max();
        if (blocked.empty()) blocked = charset::Gbk("会员站没有回应，无法读取余额");
    }
    const RoundPlan plan(rows, limits, settings.dismissedOrders);

    std::vector<RecipientRow> recipients;
    recipients.reserve(rows.size());
    for (const RoundPlan::Row& row : rows)
        recipients.push_back(row.recipient);
    std::vector<bool> chosen(rows.size(), false);
    for (const std::size_t i : plan.Ordered())
        chosen[i] = true;
    // The rows held by the plan, and later those of the order when it is
    // not placed, with one reason.
    std::vector<std::string> reasons(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RoundPlan::Decision& decision = plan.Decisions()[i];
        if (decision.verdict == RoundPlan::Verdict::kHold) reasons[i] = decision.reason;
    }
    const auto holdChosen = [&](const std::string& reason) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (chosen[i]) reasons[i] = reason;
        }
    };
    const auto finish = [&] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!reasons[i].empty())
                result.held.push_back({rows[i].recipient.orderNumber, lines[i], reasons[i]});
        }
        return result;
    };
    if (plan.Ordered().empty()) return finish();
    if (!blocked.empty()) {
        holdChosen(blocked);
        return finish();
    }

    // 4. One gift order through the guard: reviewed, claimed, then sent.
    PlacementGuard guard(api_, journal_, true);
    const std::string question = guard.Review(recipients, chosen, now);
    if (!guard.Error().empty()) {
        holdChosen(guard.Error());
        return finish();
    }
    if (!question.empty()) {
        holdChosen(question);
        return finish();
    }
    JsonDocument sender;
    sender.Parse(settings.senderRecord);
    if (!guard.Begin(recipients, chosen, gift.GetText("lipin"), SenderText(sender), unitPriceText,
                     now)) {
        holdChosen(guard.Error());
        return finish();
    }
    const std::string body =
        BuildOrderBody(settings.giftRecord, settings.senderRecord, ReceiptText(recipients, chosen));
    const JsonDocument reply = api_.PlaceOrder(body);
    const std::string status = reply.GetText("status");
    result.siteMessage = reply.GetText("msg");
    if (status.empty()) {
        // It may have been placed: the journal keeps the rows unknown.
        result.placement = Placement::kUnknown;
        result.unknown = static_cast<int>(plan.Ordered().size());
        return finish();
    }
    if (status != "1") {
        guard.Refused();
        result.placement = Placement::kRefused;
        holdChosen(result.siteMessage.empty() ? charset::Gbk("会员站未接受下单")
                                              : result.siteMessage);
        return finish();
    }
    guard.Placed();
    result.placement = Placement::kPlaced;
    result.ordered = static_cast<int>(plan.Ordered().size());
    result.amount = plan.Cost();
    return finish();
}

}  // namespace tovanu
