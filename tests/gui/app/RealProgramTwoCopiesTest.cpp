// Two copies of the real executable, each in a run directory of its own
// whose config folder (and with it the shipment journal) is one and the
// same (mounted over the second's, as a shared folder would be), against
// one simulator, both with 自动发货 on: the journal's claim of an order
// holds across the two processes. What the member site charged and
// what the marketplace was posted are counted from the simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "ProgramCopy.h"
#include "ProgramDriving.h"
#include "SimulatorProcess.h"
#include "WindowManager.h"
#include "data/Charset.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsFiles.h"

namespace tovanu::apptest {
namespace {

class RealProgramTwoCopies : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !windowManager_.Running()) {
            GTEST_SKIP() << "needs openbox and xdotool (scripts/deps.sh installs them)";
        }
        if (!ProgramCopy::CanShareConfig()) {
            GTEST_SKIP() << "needs unshare and a mount namespace of the test's own";
        }
        second_.ShareConfigOf(first_);
    }
    void TearDown() override {
        first_.Kill();
        second_.Kill();
    }

    // Bound to the simulator, with 自动发货 on every 2 minutes as the seller
    // left it at the last close.
    void Prepare(ProgramCopy& copy, const SimulatorProcess& sim) {
        copy.Prepare(sim);
        ProfileFile settings(MainSettingsPath(copy.Run()));
        ASSERT_TRUE(settings.Write(ConfigSectionName(), charset::Gbk("自动发货"), "1"));
        ASSERT_TRUE(settings.Write(ConfigSectionName(), charset::Gbk("自动发货间隔"), "2"));
    }

    // Looks the orders up in 订单区分器 and clicks 购买当前类型.
    void LookUpAndPlace(ProgramCopy& copy, const bench::ShownWindow& main,
                        const std::vector<std::string>& orders) {
        copy.LookUpOrders(main, orders);
        const auto found = copy.AnswerMessage();
        ASSERT_TRUE(found) << "no message after 确认区分";
        ASSERT_EQ(*found, charset::Gbk("show: 成功识别") + std::to_string(orders.size()) +
                              charset::Gbk("个订单"));
        Activate(main.id);
        ClickMain(main, kPlaceOrderButton);
    }
    // The order went through: its message, then the batch window it opens,
    // closed.
    void ExpectPlaced(ProgramCopy& copy, const std::string& message) {
        const auto placed = copy.AnswerMessage();
        ASSERT_TRUE(placed) << "no message after 购买当前类型";
        ASSERT_EQ(*placed, message) << charset::GbkToUtf8(*placed);
        const auto batch = copy.WaitForWindow(QStringLiteral("淘宝批量发货"));
        ASSERT_TRUE(batch) << "the batch-shipping window did not open after the order";
        Activate(batch->id);
        Key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(Gone(batch->id)) << "the batch-shipping window did not close";
    }

    WindowManager windowManager_;
    ProgramCopy first_{QStringLiteral("first")};
    ProgramCopy second_{QStringLiteral("second")};
};

// The first copy orders 001. The second looks up 001 and 002 and is asked
// about 001; while its seller thinks it over, the first orders 002. The
// second's "是" is refused by the journal's claim, and its next click asks
// about both. The first orders 003 to 005. Meanwhile both copies' 自动发货
// rounds ship whatever got its tracking number, one of them from a form page
// read before the other shipped the order: every order paid once and posted
// once.
TEST_F(RealProgramTwoCopies, OneJournalPaysAndPostsEachOrderOnce) {
    // The first consignment form page the marketplace is asked for (001's)
    // is read at once and answered 6 s later: the other copy ships 001
    // meanwhile, and the form comes to a copy that must not post it again.
    SimulatorProcess sim({"--tracking-delay", "0", "--slow-consign-form", "1", "6000"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    ASSERT_NO_FATAL_FAILURE(Prepare(first_, sim));
    ASSERT_NO_FATAL_FAILURE(Prepare(second_, sim));
    const QStringList fastMinute{QStringLiteral("--schedule-minute=1")};
    const auto first = first_.Start(sim, fastMinute);
    ASSERT_TRUE(first) << "the first copy's main window did not show";
    const auto second = second_.Start(sim, fastMinute);
    ASSERT_TRUE(second) << "the second copy's main window did not show";
    ASSERT_NO_FATAL_FAILURE(first_.LogInMember(*first));
    ASSERT_NO_FATAL_FAILURE(first_.LogInShop(*first, sim));
    ASSERT_NO_FATAL_FAILURE(second_.LogInMember(*second));
    ASSERT_NO_FATAL_FAILURE(second_.LogInShop(*second, sim));

    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(LookUpAndPlace(first_, *first, {kDemoOrders[0]}));
    ASSERT_NO_FATAL_FAILURE(
        ExpectPlaced(first_, charset::Gbk("show: 下单成功，共1单，扣除2.00元，余额498.00元")));
    const std::time_t after = std::time(nullptr);

    ASSERT_NO_FATAL_FAILURE(LookUpAndPlace(second_, *second, {kDemoOrders[0], kDemoOrders[1]}));
    const auto question = second_.ReadMessage();
    ASSERT_TRUE(question) << "the second copy did not ask about the order the first one placed";
    std::vector<std::string> questions;
    for (const std::string& minute : MinuteTexts(before, after)) {
        questions.push_back(charset::Gbk("ask: 第 1 行的订单 3561…001 已于 ") + minute +
                            charset::Gbk(" 下过礼品，仍然下单？"));
    }
    EXPECT_THAT(questions, ::testing::Contains(*question)) << charset::GbkToUtf8(*question);

    const std::time_t secondBefore = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(LookUpAndPlace(first_, *first, {kDemoOrders[1]}));
    ASSERT_NO_FATAL_FAILURE(
        ExpectPlaced(first_, charset::Gbk("show: 下单成功，共1单，扣除2.00元，余额496.00元")));
    const std::time_t secondAfter = std::time(nullptr);
    second_.AnswerShown(true);
    const auto refused = second_.AnswerMessage();
    ASSERT_TRUE(refused) << "no message after 是";
    EXPECT_EQ(*refused, charset::Gbk("show: 第 2 行刚在另一处下了单，为免重复付款，未下单。"
                                     "请重新点击下单核对。"))
        << charset::GbkToUtf8(*refused);
    // Clicked again, the question names both as ordered; "否" sends nothing.
    Activate(second->id);
    ClickMain(*second, kPlaceOrderButton);
    const auto again = second_.AnswerMessage();
    ASSERT_TRUE(again) << "no question at the second click";
    std::vector<std::string> bothQuestions;
    for (const std::string& firstMinute : MinuteTexts(before, after)) {
        for (const std::string& secondMinute : MinuteTexts(secondBefore, secondAfter)) {
            bothQuestions.push_back(charset::Gbk("ask: 第 1 行的订单 3561…001 已于 ") +
                                    firstMinute +
                                    charset::Gbk(" 下过礼品；第 2 行的订单 3561…002 已于 ") +
                                    secondMinute + charset::Gbk(" 下过礼品，仍然下单？"));
        }
    }
    EXPECT_THAT(bothQuestions, ::testing::Contains(*again)) << charset::GbkToUtf8(*again);

    ASSERT_NO_FATAL_FAILURE(
        LookUpAndPlace(first_, *first, {kDemoOrders[2], kDemoOrders[3], kDemoOrders[4]}));
    ASSERT_NO_FATAL_FAILURE(
        ExpectPlaced(first_, charset::Gbk("show: 下单成功，共3单，扣除6.00元，余额490.00元")));

    // Both copies' rounds go on until every order is shipped (outcome 1:
    // shipped after a post of ours), and then some.
    const auto journal = [&](const std::string& sql) {
        return std::stoi("0" + QueryJournal(first_.JournalFile(), sql));
    };
    ASSERT_TRUE(WaitFor([&] {
        return sim.ConsignPosts().size() == 5u &&
               journal("SELECT count(DISTINCT trade_id) FROM consignment WHERE outcome = 1") == 5;
    })) << "posted "
        << sim.ConsignPosts().size() << "; the journal: "
        << charset::GbkToUtf8(QueryJournal(
               first_.JournalFile(),
               "SELECT group_concat(trade_id || ' ' || ifnull(outcome, '-') || ' ' || detail, "
               "'; ') FROM consignment"));
    const int shippedBy = journal("SELECT count(*) FROM sync_round");
    ASSERT_TRUE(WaitFor([&] {
        return journal("SELECT count(*) FROM sync_round") >= shippedBy + 4;
    })) << "no rounds after the orders were shipped";
    SaveShot(QStringLiteral("two-copies-shipped.png"));
    ASSERT_NO_FATAL_FAILURE(second_.Close(*second, true));
    ASSERT_NO_FATAL_FAILURE(first_.Close(*first, true));

    EXPECT_EQ(sim.Count(QStringLiteral("request member POST /Api/immediately_order")), 3u);
    const std::string placed = MemberOrders(sim.MemberDomain());
    EXPECT_EQ(Occurrences(placed, "\"order_no\""), 5u) << placed;
    const std::map<std::string, int> posts = sim.ConsignPosts();
    EXPECT_EQ(posts.size(), 5u);
    for (const std::string& order : kDemoOrders) {
        EXPECT_EQ(Occurrences(placed, order), 1u) << order << " in " << placed;
        ASSERT_EQ(posts.count(order), 1u) << order;
        EXPECT_EQ(posts.at(order), 1) << order;
    }
    // Both copies had read 001's form page before it was posted: the slow
    // one came to a copy after the other's post shipped the order.
    std::size_t formsBeforePost = 0;
    for (const QString& line : sim.Lines()) {
        if (line == QStringLiteral("request logistics POST /user/consign.htm?trade_id=") +
                        QString::fromStdString(kDemoOrders[0])) {
            break;
        }
        formsBeforePost +=
            line == QStringLiteral("request logistics GET /user/consign.htm?trade_id=") +
                        QString::fromStdString(kDemoOrders[0]);
    }
    EXPECT_EQ(formsBeforePost, 2u);
    const std::string balance = MemberApi(sim.MemberDomain(), "/Api/userinfo");
    EXPECT_NE(balance.find("\"balance\":\"490.00\""), std::string::npos) << balance;
}

}  // namespace
}  // namespace tovanu::apptest
