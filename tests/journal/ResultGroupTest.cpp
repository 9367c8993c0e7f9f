// The one rule every count of consignment results groups by, and the names
// the counts show.
#include "journal/ResultGroup.h"

#include <gtest/gtest.h>

#include <ostream>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

// Outcome and posted go into GroupOf; group and groupName are what must come out. With an empty
// outcome, posted alone decides: true gives kUnknown, false gives no group.
struct GroupCase {
    const char* name;
    std::optional<JournalOutcome> outcome;
    bool posted;
    std::optional<ResultGroup> group;
    const char* groupName;  // "" for none
};

const GroupCase kCases[] = {
    {"shipped", JournalOutcome::kShipped, true, ResultGroup::kShipped, "已发货"},
    {"shipped_checked", JournalOutcome::kShippedChecked, false, ResultGroup::kShipped, "已发货"},
    {"refused", JournalOutcome::kRefused, true, ResultGroup::kFailed, "失败"},
    {"form_unreadable", JournalOutcome::kNotSent, false, ResultGroup::kFailed, "失败"},
    {"unknown", JournalOutcome::kUnknown, true, ResultGroup::kUnknown, "结果未知"},
    {"post_cut_off", std::nullopt, true, ResultGroup::kUnknown, "结果未知"},
    {"login_lapsed", JournalOutcome::kLoginLapsed, false, ResultGroup::kLapsed, "登陆过期"},
    {"not_awaiting", JournalOutcome::kNotAwaiting, false, ResultGroup::kSkipped, "跳过"},
    {"nothing_posted_nor_ended", std::nullopt, false, std::nullopt, ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in GroupCase's namespace.
// Without it a failing case prints as raw bytes.
void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.name;
}

class ResultGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ResultGroupTest, EachAttemptHasOneGroupAndItsName) {
    const GroupCase& c = GetParam();
    const std::optional<ResultGroup> group = GroupOf(c.outcome, c.posted);
    EXPECT_EQ(group, c.group);
    // The optional is dereferenced only when set, since reading an empty one is undefined. The
    // expected name is converted because GroupName is compared byte for byte in GBK.
    EXPECT_EQ(group ? GroupName(*group) : std::string(), Gbk(c.groupName));
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Attempts, ResultGroupTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu
