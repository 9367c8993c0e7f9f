#include "autopilot/FullRound.h"

#include <chrono>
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

// What the steps of one round hand on to each other.
struct FullRound::Work {
    Settings settings;
    std::int64_t now = 0;
    std::string text;  // the imported lines
    std::vector<RoundPlan::Row> rows;
    std::vector<std::string> lines;
    std::vector<RecipientRow> recipients;
    std::vector<bool> chosen;
    // The held rows' reasons, one per row ("" for the others).
    std::vector<std::string> reasons;
    std::unique_ptr<PlacementGuard> guard;
    JsonDocument gift;
    std::string unitPriceText;
    std::size_t orderedCount = 0;
    std::int64_t cost = 0;
    std::chrono::steady_clock::time_point began;
    // The newest gift order entry when the round decided: one sent after
    // it settles a row the round holds.
    std::int64_t giftSeenUpTo = 0;
    std::vector<RoundPlan::Verdict> verdicts;
    bool recorded = false;
    // The import under way, and the box it fills.
    std::unique_ptr<Collector> box;
    std::unique_ptr<ShopClient::SoldPageWalk> walk;

    void HoldChosen(const std::string& reason) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (chosen[i]) reasons[i] = reason;
        }
    }
};

FullRound::FullRound(MemberApi& api, ShopClient& shop, ShipmentJournal* journal)
    : api_(api), shop_(shop), journal_(journal) {}

FullRound::~FullRound() = default;

FullRound::Result FullRound::Run(const Settings& settings, std::int64_t now) {
    Start(settings, now);
    while (Import()) {
    }
    if (Decide()) Place();
    return result_;
}

void FullRound::Start(const Settings& settings, std::int64_t now) {
    result_ = Result();
    result_.at = now;
    work_ = std::make_unique<Work>();
    work_->settings = settings;
    work_->now = now;
    work_->began = std::chrono::steady_clock::now();
}

bool FullRound::Import() {
    // The shop's new paid orders, a page at a time, into a box of the
    // round's own; the client's own view back between pages.
    Work& w = *work_;
    ShopView* shown = shop_.View();
    if (!w.box) w.box = std::make_unique<Collector>(shown ? shown->ShopName() : std::string());
    shop_.SetView(w.box.get());
    if (!w.walk) w.walk = std::make_unique<ShopClient::SoldPageWalk>(shop_, 1);
    const bool more = w.walk->Next();
    shop_.SetView(shown);
    if (more) return true;
    w.walk.reset();
    const Collector& box = *w.box;
    result_.importMessage = box.Message();
    work_->text = box.Text();
    // The journal's entries from here on are the shop's.
    if (journal_) journal_->SetShopName(box.ShopName());
    const std::string& message = result_.importMessage;
    result_.shopLoginLapsed = message.rfind(charset::Gbk("店铺登陆已过期"), 0) == 0 ||
                              message.rfind(ShopClient::ExpiredText(), 0) == 0;
    result_.marketSilent = message.rfind(ShopClient::MarketSilentText(), 0) == 0;
    // A round the marketplace ended goes no further: it is kept as it stands.
    if (result_.shopLoginLapsed || result_.marketSilent) End();
    return false;
}

void FullRound::Finish() {
    Work& w = *work_;
    result_.held.clear();
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        if (!w.reasons[i].empty())
            result_.held.push_back({w.rows[i].recipient.orderNumber, w.lines[i], w.reasons[i]});
    }
}

void FullRound::End() {
    Finish();
    Work& w = *work_;
    if (w.recorded) return;
    w.recorded = true;
    // The round with every row's decision into the journal.
    std::vector<AutoDecisionEntry> decisions(w.rows.size());
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        AutoDecisionEntry& decision = decisions[i];
        decision.tradeId = w.rows[i].recipient.orderNumber;
        decision.line = w.lines[i];
        decision.reason = w.reasons[i];
        if (!w.reasons[i].empty()) {
            decision.verdict = AutoVerdict::kHeld;
        } else if (i < w.verdicts.size() && w.verdicts[i] == RoundPlan::Verdict::kSkip) {
            decision.verdict = AutoVerdict::kSkipped;
        }
    }
    if (!journal_) {
        result_.journalError = charset::Gbk("发货记录无法使用，为免重复付款，暂不能下单。");
        return;
    }
    AutoRoundEntry round;
    round.startedAt = w.now;
    round.endedAt = w.now + std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::steady_clock::now() - w.began)
                                .count();
    round.newOrders = result_.newOrders;
    round.ordered = result_.ordered;
    round.amount = result_.amount;
    round.unknown = result_.unknown;
    round.held = static_cast<int>(result_.held.size());
    round.note = result_.StatusText();
    if (result_.shopLoginLapsed || result_.marketSilent)
        round.note += charset::Gbk("；") + result_.importMessage;
    round.giftSeenUpTo = w.giftSeenUpTo;
    if (!journal_->RecordAutoRound(round, decisions)) result_.journalError = journal_->LastError();
}

bool FullRound::Decide() {
    Work& w = *work_;
    const std::int64_t now = w.now;
    w.giftSeenUpTo = journal_ ? journal_->LastGiftOrderId() : 0;
    // Each line checked alone, so that one bad line holds only itself.
    for (const std::string_view line : text::SplitViews(w.text, "\r\n")) {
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
        w.rows.push_back(std::move(row));
        w.lines.emplace_back(line);
    }
    result_.newOrders = static_cast<int>(w.rows.size());

    // The decisions under the limits.
    w.gift.Parse(w.settings.giftRecord);
    w.unitPriceText = w.gift.GetText("price");
    RoundPlan::Limits limits;
    limits.unitPrice = FenFromYuanText(w.unitPriceText).value_or(0);
    limits.priceCap = w.settings.priceCap;
    limits.dailyBudget = w.settings.dailyBudget;
    result_.unitPrice = limits.unitPrice;
    // What keeps the whole round from ordering anything, "" when nothing does.
    std::string blocked;
    if (!FenFromYuanText(w.unitPriceText)) blocked = charset::Gbk("礼品单价无法识别");
    if (!journal_) {
        blocked = charset::Gbk("发货记录无法使用，为免重复付款，暂不能下单。");
        result_.journalError = blocked;
    } else if (const std::optional<std::int64_t> spent = journal_->SpentSince(LocalDayStart(now))) {
        limits.spentToday = *spent;
    } else {
        blocked = journal_->LastError();
        result_.journalError = blocked.empty() ? charset::Gbk("发货记录无法读取") : blocked;
    }
    std::set<std::string> dismissed = w.settings.dismissedOrders;
    if (journal_) {
        if (std::optional<std::set<std::string>> stored = journal_->DismissedOrders()) {
            dismissed.merge(*stored);
        } else if (blocked.empty()) {
            // A dismissed order could be ordered.
            blocked = journal_->LastError();
            result_.journalError = blocked;
        }
    }
    const bool loggedIn = !api_.GetUserName().empty();
    const JsonDocument balanceReply = loggedIn ? api_.ReadBalance() : JsonDocument();
    const std::string balanceStatus = balanceReply.GetText("status");
    // Unread, the balance holds no row by itself: the rows the other limits
    // let through are held below with the reason it is unknown.
    limits.balance = std::numeric_limits<std::int64_t>::max();
    if (!loggedIn) {
        result_.balanceAnswer = MemberAnswer::kLoginRefused;
        if (blocked.empty()) blocked = charset::Gbk("会员未登陆");
    } else if (balanceStatus == "1" && !api_.GetBalance().empty()) {
        result_.balanceAnswer = MemberAnswer::kAnswered;
        limits.balance = FenFromYuanText(api_.GetBalance()).value_or(0);
        result_.balance = limits.balance;
    } else {
        const std::string message = balanceReply.GetText("msg");
        if (balanceStatus.empty()) {
            result_.balanceAnswer = MemberAnswer::kSilent;
            result_.memberSilent = true;
        } else if (message == charset::Gbk("签名验证失败，请重新登录")) {
            result_.balanceAnswer = MemberAnswer::kLoginRefused;
        } else {
            result_.balanceAnswer = MemberAnswer::kRefused;
        }
        if (blocked.empty()) {
            blocked = result_.balanceAnswer == MemberAnswer::kSilent || message.empty()
                          ? charset::Gbk("会员站没有回应，无法读取余额")
                          : message;
        }
    }
    const RoundPlan plan(w.rows, limits, dismissed);

    w.recipients.reserve(w.rows.size());
    for (const RoundPlan::Row& row : w.rows)
        w.recipients.push_back(row.recipient);
    w.chosen.assign(w.rows.size(), false);
    for (const std::size_t i : plan.Ordered())
        w.chosen[i] = true;
    w.reasons.assign(w.rows.size(), {});
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        const RoundPlan::Decision& decision = plan.Decisions()[i];
        w.verdicts.push_back(decision.verdict);
        if (decision.verdict != RoundPlan::Verdict::kHold) continue;
        w.reasons[i] = decision.reason;
        if (decision.reason == charset::Gbk("会员余额不足")) result_.balanceShort = true;
        if (decision.reason == charset::Gbk("今日预算已用完")) result_.budgetReached = true;
    }
    w.orderedCount = plan.Ordered().size();
    w.cost = plan.Cost();
    if (plan.Ordered().empty()) {
        End();
        return false;
    }
    if (!blocked.empty()) {
        w.HoldChosen(blocked);
        End();
        return false;
    }

    // The guard's review: a gift within 7 days, or a site that did not answer.
    w.guard = std::make_unique<PlacementGuard>(api_, journal_, true);
    const std::string question = w.guard->Review(w.recipients, w.chosen, now);
    if (!w.guard->Error().empty()) {
        w.HoldChosen(w.guard->Error());
        End();
        return false;
    }
    if (!question.empty()) {
        w.HoldChosen(question);
        End();
        return false;
    }
    Finish();
    return true;
}

void FullRound::Place() {
    Work& w = *work_;
    if (!w.guard) return;
    // One gift order: claimed in the journal, then sent.
    JsonDocument sender;
    sender.Parse(w.settings.senderRecord);
    if (!w.guard->Begin(w.recipients, w.chosen, w.gift.GetText("lipin"), SenderText(sender),
                        w.unitPriceText, w.now)) {
        result_.journalError = w.guard->Error();
        w.HoldChosen(w.guard->Error());
        End();
        return;
    }
    const std::string body = BuildOrderBody(w.settings.giftRecord, w.settings.senderRecord,
                                            ReceiptText(w.recipients, w.chosen));
    const JsonDocument reply = api_.PlaceOrder(body);
    const std::string status = reply.GetText("status");
    result_.siteMessage = reply.GetText("msg");
    if (status.empty()) {
        // It may have been placed: the journal keeps the rows unknown.
        result_.placement = Placement::kUnknown;
        result_.memberSilent = true;
        result_.unknown = static_cast<int>(w.orderedCount);
        End();
        return;
    }
    if (status != "1") {
        w.guard->Refused();
        result_.placement = Placement::kRefused;
        if (result_.siteMessage == charset::Gbk("签名验证失败，请重新登录")) {
            result_.balanceAnswer = MemberAnswer::kLoginRefused;
        }
        w.HoldChosen(result_.siteMessage.empty() ? charset::Gbk("会员站未接受下单")
                                                 : result_.siteMessage);
        End();
        return;
    }
    w.guard->Placed();
    result_.placement = Placement::kPlaced;
    result_.ordered = static_cast<int>(w.orderedCount);
    result_.amount = w.cost;
    End();
}

}  // namespace tovanu
