// 全自动 in the real executable, its settings written into Config.ini as
// the seller left them: killed while the member site holds the reply to a
// round's placement, and two copies on one journal with it on. The member
// site's charges and orders and the marketplace's posts are counted from
// the simulator.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ProgramCopy.h"
#include "ProgramDriving.h"
#include "SimulatorProcess.h"
#include "WindowManager.h"
#include "data/Charset.h"
#include "data/JsonDocument.h"
#include "settings/ProfileFile.h"
#include "settings/RememberedLogin.h"
#include "settings/SettingsFiles.h"
#include "sim/MemberSite.h"

namespace tovanu::apptest {
namespace {

// A background minute lasts a second: 全自动 every 5 minutes is every 5 s.
const QStringList kFastMinute{QStringLiteral("--schedule-minute=1")};
const QString kSoldList =
    QStringLiteral("request trade POST /trade/itemlist/asyncSold.htm?event_submit_do_query=1");

// The member site's list item whose `key` is `id`, as JSON text.
std::string Record(const std::string& reply, const std::string& key, const std::string& id) {
    JsonDocument document;
    if (!document.Parse(reply)) return {};
    const JsonDocument items = document.GetObject("list");
    for (int i = 0; i < items.GetCount(""); ++i) {
        const JsonDocument item = items.GetArrayItem(i);
        if (item.GetText(key) == id) return item.ToJson();
    }
    return {};
}

// 全自动 on as the seller left it: 洗衣粉(100g) at 1.50 from the first
// sender, at most 2.00 an order and 100.00 a day, every 5 minutes, all day;
// with `rememberLogin`, the member login remembered for its own re-login.
void WriteFullAuto(const std::filesystem::path& run, const SimulatorProcess& sim,
                   bool rememberLogin) {
    const std::string gift =
        Record(MemberApi(sim.MemberDomain(), "/Api/lipin_info"), "item_id", "11");
    const std::string sender =
        Record(MemberApi(sim.MemberDomain(), "/Api/get_address"), "address_id", "101");
    ASSERT_FALSE(gift.empty());
    ASSERT_FALSE(sender.empty());
    ProfileFile settings(MainSettingsPath(run));
    const std::string section = charset::Gbk("全自动");
    const std::pair<const char*, std::string> values[] = {
        {"开启", "1"},         {"礼品", gift}, {"发货地址", sender},  {"单价上限", "200"},
        {"每日预算", "10000"}, {"间隔", "5"},  {"开始时间", "00:00"}, {"结束时间", "24:00"},
    };
    for (const auto& [key, value] : values)
        ASSERT_TRUE(settings.Write(section, charset::Gbk(key), value)) << key;
    if (!rememberLogin) return;
    std::filesystem::create_directories(LoginSettingsPath(run).parent_path());
    ProfileFile login(LoginSettingsPath(run));
    StoreRememberedLogin(login, true, sim::kDemoUserName, sim::kDemoPassword);
}

std::string Balance(const SimulatorProcess& sim) {
    return MemberApi(sim.MemberDomain(), "/Api/userinfo");
}

// The member site has one gift order for each of the demo shop's orders and
// charged 5 x 1.50 from 500.00; the marketplace got `posts` posts of each.
void ExpectPaidOnce(SimulatorProcess& sim) {
    EXPECT_EQ(sim.Count(QStringLiteral("request member POST /Api/immediately_order")), 1u);
    const std::string placed = MemberOrders(sim.MemberDomain());
    EXPECT_EQ(Occurrences(placed, "\"order_no\""), 5u) << placed;
    for (const std::string& order : kDemoOrders)
        EXPECT_EQ(Occurrences(placed, order), 1u) << order << " in " << placed;
    EXPECT_NE(Balance(sim).find("\"balance\":\"492.50\""), std::string::npos) << Balance(sim);
}

class RealProgramFullAuto : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            !windowManager_.Running()) {
            GTEST_SKIP() << "needs openbox and xdotool (scripts/deps.sh installs them)";
        }
    }
    void TearDown() override {
        first_.Kill();
        second_.Kill();
    }

    WindowManager windowManager_;
    ProgramCopy first_{QStringLiteral("fullauto")};
    ProgramCopy second_{QStringLiteral("fullauto-second")};
};

// 全自动's round, once the shop is logged in, orders the shop's five orders;
// the member site places and charges them and holds the reply; the program
// is killed. Started again, 全自动 is on from Config.ini, and its rounds after
// the shop login order nothing again.
TEST_F(RealProgramFullAuto, KilledBeforeTheRoundsPlacementReplyPaysOnce) {
    SimulatorProcess sim({"--tracking-delay", "3600", "--hold-order-reply", "1"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    first_.Prepare(sim);
    ASSERT_NO_FATAL_FAILURE(WriteFullAuto(first_.Run(), sim, true));

    auto main = first_.Start(sim, kFastMinute);
    ASSERT_TRUE(main) << "the main window did not show";
    // The round waits for the shop's login; the member's it makes itself.
    ASSERT_NO_FATAL_FAILURE(first_.LogInShop(*main, sim));
    const bool held = sim.WaitForLine(QStringLiteral("held member POST /Api/immediately_order 1"));
    SaveShot(QStringLiteral("fullauto-held.png"));
    if (!held) {
        for (const QString& line : sim.Lines())
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
    ASSERT_TRUE(held) << "the member site never held an order reply";
    first_.Kill();
    ASSERT_TRUE(first_.KilledBySignal());
    ASSERT_NE(Balance(sim).find("\"balance\":\"492.50\""), std::string::npos) << Balance(sim);

    const std::size_t importsBefore = sim.Count(kSoldList, true);
    const auto RoundsOverOrders = [&] {
        return std::stoi("0" +
                         QueryJournal(first_.JournalFile(),
                                      "SELECT count(*) FROM auto_round WHERE new_orders > 0"));
    };
    const int roundsBefore = RoundsOverOrders();
    main = first_.Start(sim, kFastMinute);
    ASSERT_TRUE(main) << "the main window did not show after the restart";
    // The shop browser still holds its login: the window proves it without
    // the form, while the restarted rounds already meet the login page.
    ASSERT_NO_FATAL_FAILURE(first_.LogInShop(*main, sim));
    // Two rounds the journal kept after the restart, each over the five
    // orders: neither paid for them again (the unknown placement counts as
    // a gift within the week, and the guard asks about it).
    ASSERT_TRUE(WaitFor([&] { return RoundsOverOrders() >= roundsBefore + 2; }))
        << "no rounds after the restart";
    EXPECT_GT(sim.Count(kSoldList, true), importsBefore);
    SaveShot(QStringLiteral("fullauto-restarted.png"));
    ASSERT_NO_FATAL_FAILURE(first_.Close(*main, true));
    ExpectPaidOnce(sim);
}

// Two copies on one journal, 全自动 on in both: their rounds import the same
// five orders; one places them, the other's review or the journal's claim
// keeps it from paying again, and 自动发货 in both posts each order once.
TEST_F(RealProgramFullAuto, TwoCopiesOnOneJournalPayAndPostEachOrderOnce) {
    if (!ProgramCopy::CanShareConfig()) {
        GTEST_SKIP() << "needs unshare and a mount namespace of the test's own";
    }
    second_.ShareConfigOf(first_);
    SimulatorProcess sim({"--tracking-delay", "0"});
    ASSERT_TRUE(sim.Started()) << "the simulator did not start";
    // The remembered login lies in the config folder the two share.
    first_.Prepare(sim);
    second_.Prepare(sim);
    ASSERT_NO_FATAL_FAILURE(WriteFullAuto(first_.Run(), sim, true));
    ASSERT_NO_FATAL_FAILURE(WriteFullAuto(second_.Run(), sim, false));
    const auto first = first_.Start(sim, kFastMinute);
    ASSERT_TRUE(first) << "the first copy's main window did not show";
    const auto second = second_.Start(sim, kFastMinute);
    ASSERT_TRUE(second) << "the second copy's main window did not show";
    ASSERT_NO_FATAL_FAILURE(first_.LogInShop(*first, sim));
    ASSERT_NO_FATAL_FAILURE(second_.LogInShop(*second, sim));

    const auto journal = [&](const std::string& sql) {
        return std::stoi("0" + QueryJournal(first_.JournalFile(), sql));
    };
    ASSERT_TRUE(WaitFor([&] {
        return journal("SELECT count(DISTINCT trade_id) FROM consignment WHERE outcome = 1") == 5;
    })) << "posted "
        << sim.ConsignPosts().size();
    // Two more imports in all: the rounds go on with nothing left to do.
    const std::size_t imports = sim.Count(kSoldList, true);
    ASSERT_TRUE(WaitFor([&] { return sim.Count(kSoldList, true) >= imports + 2; }))
        << "no rounds after the orders were shipped";
    SaveShot(QStringLiteral("fullauto-two-copies.png"));
    ASSERT_NO_FATAL_FAILURE(second_.Close(*second, true));
    ASSERT_NO_FATAL_FAILURE(first_.Close(*first, true));

    ExpectPaidOnce(sim);
    const std::map<std::string, int> posts = sim.ConsignPosts();
    EXPECT_EQ(posts.size(), 5u);
    for (const std::string& order : kDemoOrders) {
        ASSERT_EQ(posts.count(order), 1u) << order;
        EXPECT_EQ(posts.at(order), 1) << order;
    }
}

}  // namespace
}  // namespace tovanu::apptest
