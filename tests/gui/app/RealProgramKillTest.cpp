// The real executable killed (SIGKILL) while the peer holds the reply to a
// request it already carried out, then started again in the same run
// directory: the orders imported from the shop are not paid twice, and the
// consignments of the program's own 自动发货 rounds are not posted twice.
// The simulator's own records are counted.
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

// A background minute lasts a second: an interval of 2 minutes is 2 s.
const QString kFastMinute = QStringLiteral("--schedule-minute=1");

// The questions naming the five orders as ordered at one minute between
// `from` and `to`.
std::vector<std::string> OrderedQuestions(std::time_t from, std::time_t to) {
    std::vector<std::string> questions;
    for (const std::string& when : MinuteTexts(from, to)) {
        std::string question = "ask: ";
        for (int row = 1; row <= 5; ++row) {
            if (row > 1) question += charset::Gbk("；");
            question += charset::Gbk("第 ") + std::to_string(row) +
                        charset::Gbk(" 行的订单 3561…00") + std::to_string(row) +
                        charset::Gbk(" 已于 ") + when + charset::Gbk(" 下过礼品");
        }
        questions.push_back(question + charset::Gbk("，仍然下单？"));
    }
    return questions;
}

std::string Balance(const SimulatorProcess& sim) {
    return MemberApi(sim.MemberDomain(), "/Api/userinfo");
}

class RealProgramKill : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !windowManager_.Running()) {
            GTEST_SKIP() << "needs openbox and xdotool (scripts/deps.sh installs them)";
        }
    }
    void TearDown() override { program_.Kill(); }

    // 订单获取, 检测 and 购买当前类型 on the shop's orders, all ticked.
    void FetchCheckAndPlace(const bench::ShownWindow& main) {
        Activate(main.id);
        ClickMain(main, kFetchOrdersButton);
        const auto fetched = program_.AnswerMessage();
        ASSERT_TRUE(fetched) << "no message after 订单获取";
        ASSERT_EQ(*fetched, charset::Gbk("show: 获取完成：共1页，新增5单"));
        ClickMain(main, kCheckButton);
        ClickMain(main, kPlaceOrderButton);
    }

    WindowManager windowManager_;
    ProgramCopy program_{QStringLiteral("kill")};
};

// The gift order for the shop's five imported orders is placed and charged
// and its reply held; the program is killed. Started again, the seller
// imports, checks and orders the same five: the question names each as
// ordered, "否" sends nothing, and the member site charged each order once.
TEST_F(RealProgramKill, ImportedOrdersKilledBeforeThePlacementReplyArePaidOnce) {
    SimulatorProcess sim({"--tracking-delay", "3600", "--hold-order-reply", "1"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    program_.Prepare(sim);

    auto main = program_.Start(sim);
    ASSERT_TRUE(main) << "the main window did not show";
    ASSERT_NO_FATAL_FAILURE(program_.LogInMember(*main));
    ASSERT_NO_FATAL_FAILURE(program_.LogInShop(*main, sim));
    const std::time_t clicked = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(FetchCheckAndPlace(*main));
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("held member POST /Api/immediately_order 1")))
        << "the member site never held an order reply";
    const std::time_t held = std::time(nullptr);
    program_.Kill();
    ASSERT_TRUE(program_.KilledBySignal());
    // Placed and charged once: 5 x 2.00 (抽纸, the first gift type) from 500.00.
    ASSERT_NE(Balance(sim).find("\"balance\":\"490.00\""), std::string::npos) << Balance(sim);

    main = program_.Start(sim);
    ASSERT_TRUE(main) << "the main window did not show after the restart";
    ASSERT_NO_FATAL_FAILURE(program_.LogInMember(*main));
    ASSERT_NO_FATAL_FAILURE(program_.LogInShop(*main, sim));
    ASSERT_NO_FATAL_FAILURE(FetchCheckAndPlace(*main));
    const auto question = program_.AnswerMessage();
    ASSERT_TRUE(question) << "no question before paying again";
    EXPECT_THAT(*question, ::testing::AnyOfArray(OrderedQuestions(clicked, held)))
        << charset::GbkToUtf8(*question);
    ASSERT_NO_FATAL_FAILURE(program_.Close(*main));

    EXPECT_EQ(sim.Count(QStringLiteral("request member POST /Api/immediately_order")), 1u);
    const std::string placed = MemberOrders(sim.MemberDomain());
    EXPECT_EQ(Occurrences(placed, "\"order_no\""), 5u) << placed;
    for (const std::string& order : kDemoOrders)
        EXPECT_EQ(Occurrences(placed, order), 1u) << order << " in " << placed;
    EXPECT_NE(Balance(sim).find("\"balance\":\"490.00\""), std::string::npos) << Balance(sim);
}

// 自动发货 on, every 2 minutes (of a second each): a round's third post
// ships its order and the reply is held; the program is killed. Started
// again, 自动发货 is on from Config.ini without a click, and the restarted
// program's rounds ship the two orders left and check the held one
// ("已发货（经核对）"): every order was posted exactly once.
TEST_F(RealProgramKill, AutoShippingKilledBeforeAPostReplyPostsEachOrderOnce) {
    SimulatorProcess sim({"--tracking-delay", "0", "--hold-consign-reply", "3"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    program_.Prepare(sim);

    auto main = program_.Start(sim, {kFastMinute});
    ASSERT_TRUE(main) << "the main window did not show";
    ASSERT_NO_FATAL_FAILURE(program_.LogInMember(*main));
    ASSERT_NO_FATAL_FAILURE(program_.LogInShop(*main, sim));
    ASSERT_NO_FATAL_FAILURE(FetchCheckAndPlace(*main));
    const auto placed = program_.AnswerMessage();
    ASSERT_TRUE(placed) << "no message after 购买当前类型";
    ASSERT_EQ(*placed, charset::Gbk("show: 下单成功，共5单，扣除10.00元，余额490.00元"));
    // The batch-shipping window opens after the order: 每2分钟, 自动发货 ticked.
    const auto batch = program_.WaitForWindow(QStringLiteral("淘宝批量发货"));
    ASSERT_TRUE(batch) << "the batch-shipping window did not open after the order";
    ClickIn(*batch, kIntervalBox);
    for (int down = 10; down > 2; --down)
        Key(QStringLiteral("Down"));
    ClickIn(*batch, kAutoShippingBox);
    ASSERT_TRUE(sim.WaitForLine(QStringLiteral("held logistics POST /user/consign.htm 3")))
        << "the marketplace never held a consignment reply";
    SaveShot(QStringLiteral("kill-autoshipping-held.png"));
    program_.Kill();
    ASSERT_TRUE(program_.KilledBySignal());
    const std::map<std::string, int> postedBeforeKill = sim.ConsignPosts();
    ASSERT_EQ(postedBeforeKill.size(), 3u);
    const std::string held = kDemoOrders[2];
    ASSERT_EQ(postedBeforeKill.count(held), 1u);
    // What the seller set is in Config.ini.
    ProfileFile settings(MainSettingsPath(program_.Run()));
    EXPECT_EQ(settings.Read(ConfigSectionName(), charset::Gbk("自动发货")), "1");
    EXPECT_EQ(settings.Read(ConfigSectionName(), charset::Gbk("自动发货间隔")), "2");

    main = program_.Start(sim, {kFastMinute});
    ASSERT_TRUE(main) << "the main window did not show after the restart";
    // The shop first: a round needs the member login to find anything to
    // send, and one that sent with the shop logged out would wait for a
    // new shop login.
    ASSERT_NO_FATAL_FAILURE(program_.LogInShop(*main, sim));
    ASSERT_NO_FATAL_FAILURE(program_.LogInMember(*main));
    const auto detail = [&](const std::string& order) {
        return QueryJournal(program_.JournalFile(),
                            "SELECT detail FROM consignment WHERE trade_id = '" + order +
                                "' ORDER BY id DESC LIMIT 1");
    };
    const auto rounds = [&] {
        return std::stoi("0" +
                         QueryJournal(program_.JournalFile(), "SELECT count(*) FROM sync_round"));
    };
    ASSERT_TRUE(WaitFor([&] {
        return sim.ConsignPosts().size() == 5u &&
               detail(held) == charset::Gbk("已发货（经核对）") &&
               detail(kDemoOrders[3]) == charset::Gbk("已发货") &&
               detail(kDemoOrders[4]) == charset::Gbk("已发货");
    })) << "posted "
        << sim.ConsignPosts().size() << ", the held order's row reads "
        << charset::GbkToUtf8(detail(held));
    // Two more rounds find nothing left to send.
    const int shippedBy = rounds();
    ASSERT_TRUE(WaitFor([&] { return rounds() >= shippedBy + 2; }))
        << "no rounds after the orders were shipped";
    SaveShot(QStringLiteral("kill-autoshipping-restarted.png"));
    ASSERT_NO_FATAL_FAILURE(program_.Close(*main, true));

    const std::map<std::string, int> posts = sim.ConsignPosts();
    EXPECT_EQ(posts.size(), 5u);
    for (const std::string& order : kDemoOrders) {
        ASSERT_EQ(posts.count(order), 1u) << order;
        EXPECT_EQ(posts.at(order), 1) << order;
    }
}

}  // namespace
}  // namespace tovanu::apptest
