// What the batch window's strip shows of the rounds, from a schedule with a
// fake clock, member site and consign function: the status line while on or
// paused, "登陆店铺" while a lapsed login holds the rounds, and a round's
// message once, when that round has ended.
#include "shipping/AutoShippingStrip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

// 2026-12-15 17:30:00 in China (UTC+8).
constexpr std::int64_t kStart = 1797327000;

// A view that never holds a round up: ShowOutcome and Pause return true, which lets the run go on
// to its next row, and Gone stays false. Returning false from either would end a round early and
// change the counts the strip shows.
class Rows : public ConsignmentScheduleView {
public:
    void ShowProgress(const std::string&) override {}
    bool ShowOutcome(int, const ConsignOutcome&) override { return true; }
    bool Pause(int) override { return true; }
    void ShowRoundRows(std::vector<BatchOrderRow>) override {}
    void AskForAttention() override {}
    bool Gone() const override { return false; }
};

class AutoShippingStripTest : public testing::Test {
protected:
    // In a POSIX TZ value the sign is reversed, so CST-8 means eight hours ahead of UTC. Without
    // it the clock times in the expected texts would depend on the machine's zone.
    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
    }

    // The functions capture the fixture and read now, memberOrders and outcomes when called, so a
    // test may change these after Make(). The schedule must not outlive the fixture.
    ConsignmentSchedule Make() {
        ConsignmentSchedule schedule(ConsignmentSchedule::Parts{
            [this] { return now; },
            [this](const std::string&) {
                // The map lists orders by trade id. An order with an empty tracking number gets
                // order_status 1, the others 2; {"1001", "T1"} becomes gift order G1001 with
                // note_no T1.
                std::string list;
                for (const auto& [tradeId, mailNo] : memberOrders) {
                    list += std::string(list.empty() ? "" : ",") + R"({"order_no":"G)" + tradeId +
                            R"(","kuadi":"YTO","note_no":")" + mailNo + R"(","rec_zipcode":")" +
                            tradeId + R"(","order_status":")" + (mailNo.empty() ? "1" : "2") +
                            R"("})";
                }
                JsonDocument reply;
                reply.Parse(R"({"status":1,"list":[)" + list + "]}");
                return reply;
            },
            [this](const ConsignRequest& request) {
                // Noted before the outcome is looked up, so sent also holds the orders whose
                // consignment fails.
                sent.push_back(request.tradeId);
                const auto scripted = outcomes.find(request.tradeId);
                return ConsignOutcome{
                    scripted == outcomes.end() ? ConsignState::kShipped : scripted->second, "r"};
            },
            nullptr, [](const std::string&) { return std::string(); }});
        schedule.SetPauseMs(0);
        return schedule;
    }

    std::int64_t now = kStart;
    std::map<std::string, std::string> memberOrders;  // trade id -> tracking number
    std::map<std::string, ConsignState> outcomes;     // else shipped
    std::vector<std::string> sent;
    Rows view;
};

TEST_F(AutoShippingStripTest, ShowsARoundsMessageOnceItEnds) {
    memberOrders = {{"1001", "T1"}, {"1002", ""}};
    ConsignmentSchedule schedule = Make();
    AutoShippingStrip strip;
    strip.Attach(&schedule);
    EXPECT_FALSE(strip.StatusShown());
    schedule.SetOn(true);
    EXPECT_TRUE(strip.StatusShown());
    EXPECT_FALSE(strip.LoginShown(true));
    // No interval was set, so this also fixes the default at ten minutes: on at 17:30, next round
    // at 17:40.
    EXPECT_EQ(strip.StatusText(), Gbk("自动发货：已开启；下次 17:40"));
    EXPECT_EQ(strip.EndedRoundMessage(), std::nullopt);

    now = kStart + 600;
    // Starting the round and stepping it by hand, where RunIfDue would run it to its end, leaves a
    // moment in between to see that no message is given yet.
    ASSERT_TRUE(schedule.BeginRoundIfDue(view));
    EXPECT_EQ(strip.EndedRoundMessage(), std::nullopt);  // still running
    while (schedule.StepRound()) {
    }
    // 1002 has no tracking number, so it never reaches the consign function but is counted as
    // skipped in the message.
    EXPECT_EQ(sent, (std::vector<std::string>{"1001"}));
    EXPECT_EQ(strip.EndedRoundMessage(),
              Gbk("同步完成：已发货1，失败0，跳过1（1单还没有快递单号）"));
    EXPECT_EQ(strip.EndedRoundMessage(), std::nullopt);  // told once
    EXPECT_EQ(strip.StatusText(), Gbk("自动发货：17:40 已发货1，失败0；下次 17:50"));
}

TEST_F(AutoShippingStripTest, LapsedLoginShowsTheLoginButtonBesideItsStatus) {
    memberOrders = {{"1003", "T3"}};
    outcomes["1003"] = ConsignState::kLoginExpired;
    ConsignmentSchedule schedule = Make();
    AutoShippingStrip strip;
    strip.Attach(&schedule);
    schedule.SetOn(true);
    now = kStart + 600;
    // True says that a round ran, not that it succeeded: this one ends at the lapsed login.
    ASSERT_TRUE(schedule.RunIfDue(view));
    EXPECT_TRUE(strip.StatusShown());
    EXPECT_TRUE(strip.LoginShown(true));
    // Same schedule, same state: the lapsed login alone is not enough, the caller's argument must
    // be true as well.
    EXPECT_FALSE(strip.LoginShown(false));
    EXPECT_EQ(strip.StatusText(), Gbk("店铺登陆已过期（17:40），请重新登陆店铺后继续"));

    // Switching off clears the strip although nobody has logged in again.
    schedule.SetOn(false);
    EXPECT_FALSE(strip.StatusShown());
    EXPECT_FALSE(strip.LoginShown(true));
}

// A null schedule is accepted: the status text is then empty and the ended round's message has no
// value.
TEST(AutoShippingStripAlone, WithoutAScheduleShowsNothing) {
    AutoShippingStrip strip;
    strip.Attach(nullptr);
    EXPECT_FALSE(strip.StatusShown());
    EXPECT_FALSE(strip.LoginShown(true));
    EXPECT_EQ(strip.StatusText(), "");
    EXPECT_EQ(strip.EndedRoundMessage(), std::nullopt);
}

}  // namespace
}  // namespace tovanu
