// The batch list's filters: which filter holds a row in each state, and the
// counts strip's text.
#include "shipping/OutcomeFilter.h"

#include <gtest/gtest.h>

#include <ostream>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

struct GroupCase {
    const char* name;
    std::optional<ConsignState> state;
    OutcomeFilter group;
};

const GroupCase kGroupCases[] = {
    {"waiting", std::nullopt, OutcomeFilter::kUnfinished},
    {"shipped", ConsignState::kShipped, OutcomeFilter::kShipped},
    {"failed", ConsignState::kFailed, OutcomeFilter::kFailed},
    {"unknown", ConsignState::kUnknown, OutcomeFilter::kUnknown},
    {"login_lapsed", ConsignState::kLoginExpired, OutcomeFilter::kLapsed},
    {"not_awaiting", ConsignState::kNotAwaiting, OutcomeFilter::kUnfinished},
    {"stopped", ConsignState::kStopped, OutcomeFilter::kUnfinished},
};

// The row's name, so the test names stay the same from run to run.
void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.name;
}

class OutcomeGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(OutcomeGroupTest, EachStateHasOneFilterAndAllShowsIt) {
    const GroupCase& c = GetParam();
    EXPECT_EQ(OutcomeGroup(c.state), c.group);
    EXPECT_TRUE(FilterShows(OutcomeFilter::kAll, c.state));
    for (OutcomeFilter filter :
         {OutcomeFilter::kUnfinished, OutcomeFilter::kFailed, OutcomeFilter::kUnknown,
          OutcomeFilter::kLapsed, OutcomeFilter::kShipped}) {
        EXPECT_EQ(FilterShows(filter, c.state), filter == c.group) << static_cast<int>(filter);
    }
}

INSTANTIATE_TEST_SUITE_P(States, OutcomeGroupTest, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutcomeCountsTest, TextNamesEachFilterWithItsRows) {
    OutcomeCounts counts;
    EXPECT_EQ(OutcomeCountsText(counts),
              Gbk("全部 0　未完成 0　失败 0　结果未知 0　登陆过期 0　已发货 0"));
    for (auto state :
         {std::optional<ConsignState>{}, std::optional(ConsignState::kUnknown),
          std::optional(ConsignState::kFailed), std::optional(ConsignState::kShipped),
          std::optional(ConsignState::kShipped), std::optional(ConsignState::kLoginExpired),
          std::optional(ConsignState::kNotAwaiting)}) {
        counts.Add(state);
    }
    EXPECT_EQ(OutcomeCountsText(counts),
              Gbk("全部 7　未完成 2　失败 1　结果未知 1　登陆过期 1　已发货 2"));
    // A failed row shipped on retry moves from one filter to the other.
    counts.Add(ConsignState::kFailed, -1);
    counts.Add(ConsignState::kShipped);
    EXPECT_EQ(OutcomeCountsText(counts),
              Gbk("全部 7　未完成 2　失败 0　结果未知 1　登陆过期 1　已发货 3"));
}

}  // namespace
}  // namespace tovanu
