// 全自动's choice of rows, called directly: which rows are ordered, which
// are held with which reason, which are skipped, and what the ordered ones
// cost.
#include "autopilot/RoundPlan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;
using Verdict = RoundPlan::Verdict;

// A checked row for order `order`; `failure` is the address check's message
// ("" when it passed).
RoundPlan::Row Checked(const char* order, const char* failure = "", bool repeat = false) {
    RoundPlan::Row row;
    row.recipient.name = Gbk("张三");
    row.recipient.phone = "13912345678";
    row.recipient.province = Gbk("浙江省");
    row.recipient.city = Gbk("杭州市");
    row.recipient.district = Gbk("西湖区");
    row.recipient.street = Gbk("文三路1号");
    row.recipient.orderNumber = order;
    row.addressPassed = *failure == '\0';
    row.addressMessage = Gbk(failure);
    row.giftWithinWeek = repeat;
    return row;
}

struct Expected {
    Verdict verdict;
    const char* reason;  // UTF-8 literal
};

constexpr Expected kOrder{Verdict::kOrder, ""};
constexpr Expected kSkip{Verdict::kSkip, ""};
constexpr Expected Held(const char* reason) {
    return {Verdict::kHold, reason};
}

struct PlanCase {
    const char* name;
    std::vector<RoundPlan::Row> rows;
    RoundPlan::Limits limits;  // unit price, cap, budget, spent today, balance (分)
    std::set<std::string> dismissed;
    std::vector<Expected> decisions;
    std::int64_t cost;
};

const std::vector<PlanCase>& Cases() {
    static const std::vector<PlanCase> cases = {
        {"all_fit_price_at_the_cap",
         {Checked("3561201987654321001"), Checked("3561201987654321002")},
         {200, 200, 10000, 0, 10000},
         {},
         {kOrder, kOrder},
         400},
        {"address_check_failed",
         {Checked("3561201987654321001", "第 1 行缺少区县"), Checked("3561201987654321002")},
         {200, 300, 10000, 0, 10000},
         {},
         {Held("地址检测未通过：第 1 行缺少区县"), kOrder},
         200},
        {"price_over_the_cap",
         {Checked("3561201987654321001"), Checked("3561201987654321002")},
         {250, 200, 10000, 0, 10000},
         {},
         {Held("单价2.50元超过上限2.00元"), Held("单价2.50元超过上限2.00元")},
         0},
        {"gift_within_seven_days",
         {Checked("3561201987654321001", "", true), Checked("3561201987654321002")},
         {200, 200, 10000, 0, 10000},
         {},
         {Held("7天内已下过礼品"), kOrder},
         200},
        {"budget_reached_mid_round",
         {Checked("3561201987654321001"), Checked("3561201987654321002"),
          Checked("3561201987654321003"), Checked("3561201987654321004"),
          Checked("3561201987654321005")},
         {200, 200, 1000, 400, 10000},
         {},
         {kOrder, kOrder, kOrder, Held("今日预算已用完"), Held("今日预算已用完")},
         600},
        {"budget_used_up_before_the_round",
         {Checked("3561201987654321001"), Checked("3561201987654321002")},
         {200, 200, 1000, 900, 10000},
         {},
         {Held("今日预算已用完"), Held("今日预算已用完")},
         0},
        {"balance_short_mid_round",
         {Checked("3561201987654321001"), Checked("3561201987654321002"),
          Checked("3561201987654321003"), Checked("3561201987654321004")},
         {200, 200, 10000, 0, 500},
         {},
         {kOrder, kOrder, Held("会员余额不足"), Held("会员余额不足")},
         400},
        {"budget_and_balance_short_at_one_row",
         {Checked("3561201987654321001"), Checked("3561201987654321002")},
         {200, 200, 400, 200, 300},
         {},
         {kOrder, Held("今日预算已用完")},
         200},
        {"dismissed_order_skipped_not_held",
         {Checked("3561201987654321001"), Checked("3561201987654321002", "第 2 行缺少区县"),
          Checked("3561201987654321003")},
         {200, 200, 10000, 0, 10000},
         {"3561201987654321001", "3561201987654321002"},
         {kSkip, kSkip, kOrder},
         200},
        {"held_rows_cost_nothing",
         {Checked("3561201987654321001", "", true),
          Checked("3561201987654321002", "第 2 行缺少区县"), Checked("3561201987654321003"),
          Checked("3561201987654321004")},
         {200, 200, 400, 0, 10000},
         {},
         {Held("7天内已下过礼品"), Held("地址检测未通过：第 2 行缺少区县"), kOrder, kOrder},
         400},
        {"own_fault_named_after_the_budget_ran_out",
         {Checked("3561201987654321001"), Checked("3561201987654321002"),
          Checked("3561201987654321003", "第 3 行缺少区县"), Checked("3561201987654321004")},
         {200, 200, 200, 0, 10000},
         {},
         {kOrder, Held("今日预算已用完"), Held("地址检测未通过：第 3 行缺少区县"),
          Held("今日预算已用完")},
         200},
        {"typed_row_without_order_number_not_dismissed",
         {Checked("")},
         {200, 200, 10000, 0, 10000},
         {""},
         {kOrder},
         200},
    };
    return cases;
}

const char* Name(Verdict verdict) {
    switch (verdict) {
        case Verdict::kOrder:
            return "order";
        case Verdict::kHold:
            return "hold";
        case Verdict::kSkip:
            return "skip";
    }
    return "?";
}

void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.name;
}

class RoundPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RoundPlanTest, OrdersWhatFitsAndHoldsTheRestWithTheirReasons) {
    const PlanCase& c = GetParam();
    const RoundPlan plan(c.rows, c.limits, c.dismissed);
    ASSERT_EQ(plan.Decisions().size(), c.decisions.size());
    std::vector<std::size_t> ordered;
    for (std::size_t i = 0; i < c.decisions.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_STREQ(Name(plan.Decisions()[i].verdict), Name(c.decisions[i].verdict));
        EXPECT_EQ(plan.Decisions()[i].reason, Gbk(c.decisions[i].reason));
        if (c.decisions[i].verdict == Verdict::kOrder) ordered.push_back(i);
    }
    EXPECT_EQ(plan.Ordered(), ordered);
    EXPECT_EQ(plan.Cost(), c.cost);
}

INSTANTIATE_TEST_SUITE_P(Rounds, RoundPlanTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu
