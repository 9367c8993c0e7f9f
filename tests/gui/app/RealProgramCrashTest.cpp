// The real executable killed (SIGKILL) while a request that changed the
// peer waits for its reply, then started again in the same run directory:
// nothing is shipped or paid twice. The program runs in simulator mode
// against tovanu_simulator, both as separate processes; the seller's input
// goes through the X server (xdotool) under a window manager. What the
// program's message boxes say is read from its message log.
#include <gtest/gtest.h>
#include <QStandardPaths>
#include <map>
#include <string>
#include <vector>

#include "ProgramCopy.h"
#include "ProgramDriving.h"
#include "SimulatorProcess.h"
#include "WindowManager.h"
#include "data/Charset.h"

namespace tovanu::apptest {
namespace {

// The real program in its own run directory, under a window manager.
class RealProgramCrash : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !windowManager_.Running()) {
            GTEST_SKIP() << "needs openbox and xdotool (scripts/deps.sh installs them)";
        }
    }
    void TearDown() override { program_.Kill(); }

    WindowManager windowManager_;
    ProgramCopy program_;
};

// A gift order placed and charged, its reply held: the program is killed
// then. Started again, the same orders typed in are named before anything
// is paid, and "否" sends nothing: the member site charged each order once.
TEST_F(RealProgramCrash, KilledWhileAnOrderReplyIsHeldPaysOnce) {
    SimulatorProcess sim({"--tracking-delay", "3600", "--hold-order-reply", "1"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    program_.Prepare(sim);
    const std::vector<std::string> orders = {"3561201987654321001", "3561201987654321002"};

    auto main = program_.Start(sim);
    ASSERT_TRUE(main) << "the main window did not show";
    SaveShot(QStringLiteral("crash-order-main.png"));
    ASSERT_NO_FATAL_FAILURE(program_.LogInMember(*main));
    program_.LookUpOrders(*main, orders);
    SaveShot(QStringLiteral("crash-order-looked-up.png"));
    const auto lookedUp = program_.AnswerMessage();
    ASSERT_TRUE(lookedUp) << "no message after 确认区分";
    ASSERT_EQ(*lookedUp, charset::Gbk("show: 成功识别2个订单"));
    ClickMain(*main, kPlaceOrderButton);
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("held member POST /Api/immediately_order 1")))
        << "the member site never held an order reply";
    program_.Kill();
    ASSERT_TRUE(program_.KilledBySignal());
    // Placed and charged once: 2 x 2.00 (抽纸, the first gift type) from 500.00.
    EXPECT_NE(MemberApi(sim.MemberDomain(), "/Api/userinfo").find("\"balance\":\"496.00\""),
              std::string::npos)
        << MemberApi(sim.MemberDomain(), "/Api/userinfo");

    main = program_.Start(sim);
    ASSERT_TRUE(main) << "the main window did not show after the restart";
    ASSERT_NO_FATAL_FAILURE(program_.LogInMember(*main));
    program_.LookUpOrders(*main, orders);
    ASSERT_EQ(program_.AnswerMessage(), charset::Gbk("show: 成功识别2个订单")) << "after 确认区分";
    ClickMain(*main, kPlaceOrderButton);
    const auto question = program_.AnswerMessage();
    ASSERT_TRUE(question) << "no question before paying again";
    EXPECT_TRUE(question->starts_with("ask: ")) << charset::GbkToUtf8(*question);
    EXPECT_NE(question->find(charset::Gbk("第 1 行的订单 3561…001 已于 ")), std::string::npos)
        << charset::GbkToUtf8(*question);
    EXPECT_NE(question->find(charset::Gbk("第 2 行的订单 3561…002 已于 ")), std::string::npos)
        << charset::GbkToUtf8(*question);
    EXPECT_TRUE(question->ends_with(charset::Gbk("，仍然下单？"))) << charset::GbkToUtf8(*question);
    ASSERT_NO_FATAL_FAILURE(program_.Close(*main));

    // Nothing more was charged or placed: one gift order per marketplace order.
    EXPECT_EQ(sim.Count(QStringLiteral("request member POST /Api/immediately_order")), 1u);
    const std::string placed = MemberOrders(sim.MemberDomain());
    EXPECT_EQ(Occurrences(placed, "\"order_no\""), 2u) << placed;
    for (const std::string& order : orders)
        EXPECT_EQ(Occurrences(placed, order), 1u) << order << " in " << placed;
    EXPECT_NE(MemberApi(sim.MemberDomain(), "/Api/userinfo").find("\"balance\":\"496.00\""),
              std::string::npos)
        << MemberApi(sim.MemberDomain(), "/Api/userinfo");
}

// The marketplace ships the order of the third consignment post and holds
// its reply; the program is killed then. Started again, a run over the same
// rows checks that order instead of posting it again: each order got exactly
// one post, and the row reads "已发货（经核对）".
TEST_F(RealProgramCrash, KilledWhileAConsignmentReplyIsHeldPostsOnce) {
    SimulatorProcess sim({"--tracking-delay", "0", "--hold-consign-reply", "3"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    program_.Prepare(sim);

    auto main = program_.Start(sim);
    ASSERT_TRUE(main) << "the main window did not show";
    ASSERT_NO_FATAL_FAILURE(program_.LogInMember(*main));
    ASSERT_NO_FATAL_FAILURE(program_.LogInShop(*main, sim));
    ClickMain(*main, kFetchOrdersButton);
    const auto fetched = program_.AnswerMessage();
    ASSERT_TRUE(fetched) << "no message after 订单获取";
    ASSERT_EQ(*fetched, charset::Gbk("show: 获取完成：共1页，新增5单"));
    ClickMain(*main, kCheckButton);
    ClickMain(*main, kPlaceOrderButton);
    const auto placed = program_.AnswerMessage();
    ASSERT_TRUE(placed) << "no message after 购买当前类型";
    ASSERT_EQ(*placed, charset::Gbk("show: 下单成功，共5单，扣除10.00元，余额490.00元"));
    // The batch-shipping window opens after the order.
    auto batch = program_.WaitForWindow(QStringLiteral("淘宝批量发货"));
    ASSERT_TRUE(batch) << "the batch-shipping window did not open after the order";
    ClickIn(*batch, kLatestButton);
    SaveShot(QStringLiteral("crash-consign-latest.png"));
    ClickIn(*batch, kShipButton);
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("held logistics POST /user/consign.htm 3")))
        << "the marketplace never held a consignment reply";
    program_.Kill();
    ASSERT_TRUE(program_.KilledBySignal());
    const std::map<std::string, int> postedBeforeKill = sim.ConsignPosts();
    ASSERT_EQ(postedBeforeKill.size(), 3u);
    const QString heldPrefix = QStringLiteral("request logistics POST /user/consign.htm?trade_id=");
    std::string held;
    for (const QString& line : sim.Lines()) {
        if (line.startsWith(heldPrefix)) held = line.mid(heldPrefix.size()).toStdString();
    }

    main = program_.Start(sim);
    ASSERT_TRUE(main) << "the main window did not show after the restart";
    ASSERT_NO_FATAL_FAILURE(program_.LogInMember(*main));
    ASSERT_NO_FATAL_FAILURE(program_.LogInShop(*main, sim));
    ClickMain(*main, kBatchShippingButton);
    batch = program_.WaitForWindow(QStringLiteral("淘宝批量发货"));
    ASSERT_TRUE(batch) << "the batch-shipping window did not open";
    ClickIn(*batch, kLatestButton);
    ClickIn(*batch, kShipButton);
    const auto done = program_.AnswerMessage();
    SaveShot(QStringLiteral("crash-consign-done.png"));
    ASSERT_TRUE(done) << "no message at the end of the run";
    EXPECT_TRUE(done->starts_with(charset::Gbk("show: 同步完成："))) << charset::GbkToUtf8(*done);
    EXPECT_NE(done->find(charset::Gbk("失败0")), std::string::npos) << charset::GbkToUtf8(*done);
    // 开始发货 sends the waiting rows; the interrupted one, whose result is
    // unknown, goes with 重试失败: checked, not posted again.
    ClickIn(*batch, kRetryButton);
    const auto retried = program_.AnswerMessage();
    SaveShot(QStringLiteral("crash-consign-retried.png"));
    ASSERT_TRUE(retried) << "no message at the end of the retry";
    EXPECT_EQ(*retried, charset::Gbk("show: 同步完成：已发货1，失败0，跳过0"));
    Activate(batch->id);
    Key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(Gone(batch->id)) << "the batch-shipping window did not close";
    ASSERT_NO_FATAL_FAILURE(program_.Close(*main));

    // Every order was posted exactly once, the held one included.
    const std::map<std::string, int> posts = sim.ConsignPosts();
    EXPECT_EQ(posts.size(), 5u);
    for (const auto& [trade, count] : posts)
        EXPECT_EQ(count, 1) << trade;
    ASSERT_EQ(posts.count(held), 1u) << held;

    // The held order's row, as the journal keeps what it showed.
    const std::string where = " FROM consignment WHERE trade_id = '" + held + "'";
    EXPECT_EQ(
        QueryJournal(program_.JournalFile(), "SELECT detail" + where + " ORDER BY id DESC LIMIT 1"),
        charset::Gbk("已发货（经核对）"));
    EXPECT_EQ(QueryJournal(program_.JournalFile(),
                           "SELECT outcome" + where + " ORDER BY id DESC LIMIT 1"),
              "2");
}

}  // namespace
}  // namespace tovanu::apptest
