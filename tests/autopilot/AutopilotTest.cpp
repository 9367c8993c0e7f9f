// The autopilot as the program's timer drives it, called directly: one step
// per Tick, no step while the seller's work runs, 暂停/继续, and the state kept
// in Config.ini across a new autopilot in the same run directory. The member
// site and the consign function are the test's; the journal is a real one.
#include "autopilot/Autopilot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Charset.h"
#include "journal/ShipmentJournal.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// 2026-12-15 17:30:00 in China (UTC+8).
constexpr std::int64_t kStart = 1797327000;

std::string OrderJson(const std::string& tradeId, const std::string& mailNo) {
    return R"({"order_no":"G)" + tradeId + R"(","lipin":"A","kuadi":"YTO","note_no":")" + mailNo +
           R"(","rec_zipcode":")" + tradeId + R"(","order_status":"2"})";
}

class AutopilotTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
        directory = fs::path(::testing::TempDir()) /
                    ("tovanu-autopilot-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
        journal = ShipmentJournal::Open(directory / "journal.db").journal;
        ASSERT_TRUE(journal);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::unique_ptr<Autopilot> Make() {
        auto autopilot = std::make_unique<Autopilot>(Autopilot::Parts{
            [this] { return now; },
            [this](const std::string&) {
                ++queries;
                std::string list;
                for (const auto& [tradeId, mailNo] : memberOrders)
                    list += (list.empty() ? "" : ",") + OrderJson(tradeId, mailNo);
                JsonDocument reply;
                reply.Parse(R"({"status":1,"list":[)" + list + "]}");
                return reply;
            },
            [this](const ConsignRequest& request) {
                sent.push_back(request.tradeId);
                const auto id =
                    journal->BeginPost(request.tradeId, request.companyCode, request.mailNo, now);
                if (id) journal->EndPost(*id, JournalOutcome::kShipped, "", now);
                return ConsignOutcome{ConsignState::kShipped, "ok"};
            },
            journal.get(),
            directory,
            [this] { return busy; },
            {}});
        autopilot->SetPauseMs(200);
        return autopilot;
    }

    std::string Config() const {
        std::ifstream in(directory / "Config.ini", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    fs::path directory;
    std::unique_ptr<ShipmentJournal> journal;
    std::int64_t now = kStart;
    bool busy = false;
    int queries = 0;
    std::map<std::string, std::string> memberOrders{{"1001", "YT1"}, {"1002", "YT2"}};
    std::vector<std::string> sent;
};

// A due round: the first Tick asks the member site, each further Tick sends
// one order, the pause between them on the timer; the last ends the round.
TEST_F(AutopilotTest, EachTickIsOneStep) {
    auto autopilot = Make();
    autopilot->SetShippingOn(true);
    EXPECT_EQ(autopilot->NextTickMs(), 60000) << "ten minutes away: a minute at most";
    autopilot->Tick();
    EXPECT_EQ(queries, 0) << "not due";
    now += 600;
    EXPECT_EQ(autopilot->NextTickMs(), 0);
    autopilot->Tick();
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(autopilot->NextTickMs(), 200);
    autopilot->Tick();
    EXPECT_EQ(sent, std::vector<std::string>{"1001"});
    autopilot->Tick();
    EXPECT_EQ(sent, (std::vector<std::string>{"1001", "1002"}));
    EXPECT_TRUE(autopilot->Schedule().RoundRunning());
    autopilot->Tick();
    EXPECT_FALSE(autopilot->Schedule().RoundRunning());
    EXPECT_EQ(autopilot->StatusText(), Gbk("自动发货：17:40 已发货2，失败0；下次 17:50"));
    EXPECT_EQ(autopilot->NextTickMs(), 60000);
}

// While the seller's work runs no step starts, in or before a round; the
// timer comes back soon.
TEST_F(AutopilotTest, NoStepWhileTheSellersWorkRuns) {
    auto autopilot = Make();
    autopilot->SetShippingOn(true);
    now += 600;
    busy = true;
    autopilot->Tick();
    EXPECT_EQ(queries, 0);
    EXPECT_EQ(autopilot->NextTickMs(), Autopilot::kBusyRetryMs);
    busy = false;
    autopilot->Tick();
    EXPECT_EQ(queries, 1);
    busy = true;
    autopilot->Tick();
    EXPECT_TRUE(sent.empty());
    busy = false;
    autopilot->Tick();
    EXPECT_EQ(sent, std::vector<std::string>{"1001"});
}

// 暂停 ends the round before its next order and holds even a due round;
// 继续 lets the due round run.
TEST_F(AutopilotTest, HeldEndsTheRoundBeforeItsNextOrder) {
    auto autopilot = Make();
    autopilot->SetShippingOn(true);
    now += 600;
    autopilot->Tick();
    autopilot->Tick();
    ASSERT_EQ(sent, std::vector<std::string>{"1001"});
    autopilot->SetHeld(true);
    autopilot->Tick();
    EXPECT_FALSE(autopilot->Schedule().RoundRunning());
    EXPECT_EQ(sent, std::vector<std::string>{"1001"});
    EXPECT_EQ(autopilot->StatusText(), Gbk("自动发货：已暂停"));
    now += 600;
    EXPECT_EQ(autopilot->NextTickMs(), std::nullopt);
    autopilot->Tick();
    EXPECT_EQ(queries, 1);
    autopilot->SetHeld(false);
    EXPECT_EQ(autopilot->NextTickMs(), 0);
    for (int i = 0; i < 4; ++i)
        autopilot->Tick();
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(sent, (std::vector<std::string>{"1001", "1002"}));
    EXPECT_EQ(autopilot->StatusText(), Gbk("自动发货：17:50 已发货1，失败0；下次 18:00"));
}

// On and the interval kept in [配置] of Config.ini; a new autopilot in the
// same directory is on again with a notice; off stays off.
TEST_F(AutopilotTest, StateIsKeptInConfigIni) {
    {
        auto autopilot = Make();
        EXPECT_FALSE(autopilot->Schedule().On());
        EXPECT_EQ(autopilot->StatusText(), Gbk("自动发货：未开启"));
        autopilot->SetShippingOn(true);
        autopilot->SetInterval(15);
    }
    EXPECT_EQ(Config(), Gbk("[配置]\r\n自动发货=1\r\n自动发货间隔=15\r\n"));
    now += 60;
    {
        auto autopilot = Make();
        EXPECT_TRUE(autopilot->Schedule().On());
        EXPECT_EQ(autopilot->Schedule().Interval(), 15);
        EXPECT_EQ(autopilot->NoticeText(), Gbk("自动发货已恢复（上次关闭时开启）"));
        EXPECT_EQ(autopilot->StatusText(), Gbk("自动发货：已开启；下次 17:46"));
        autopilot->SetShippingOn(false);
        EXPECT_EQ(autopilot->NoticeText(), "");
    }
    EXPECT_EQ(Config(), Gbk("[配置]\r\n自动发货=0\r\n自动发货间隔=15\r\n"));
    auto autopilot = Make();
    EXPECT_FALSE(autopilot->Schedule().On());
    EXPECT_EQ(autopilot->NoticeText(), "");
    EXPECT_EQ(autopilot->Schedule().Interval(), 15);
}

}  // namespace
}  // namespace tovanu
