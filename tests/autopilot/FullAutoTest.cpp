// 全自动's switches without the sites: the limits shown before turning it
// on, settings refused with the check's message and kept in Config.ini when
// sound, and the on/off state across a new autopilot in the same run
// directory (which turns 自动发货 on with it).
#include "autopilot/FullAuto.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "autopilot/Autopilot.h"
#include "data/Charset.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// 2026-12-15 17:30:00 in China (UTC+8).
constexpr std::int64_t kStart = 1797327000;

// Settings that pass the check. The interval of 15 differs from the default of 30, so a kept value
// can be told from a default.
FullAutoSettings Sound() {
    FullAutoSettings s;
    // Not a raw string like the next one: the )" after 100g would end it early.
    s.giftRecord = Gbk("{\"item_id\":\"11\",\"lipin\":\"洗衣粉(100g)\",\"price\":\"1.50\"}");
    s.senderRecord = Gbk(R"({"address_id":"101","consignee":"张三"})");
    s.priceCap = 200;
    s.dailyBudget = 10000;
    s.intervalMinutes = 15;
    s.startMinute = 8 * 60;
    s.endMinute = 23 * 60;
    return s;
}

class FullAutoSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        // The POSIX sign is reversed, so CST-8 is eight hours ahead of UTC. The working hours are
        // compared in local time, and the tests would depend on the machine's zone without this.
        setenv("TZ", "CST-8", 1);
        tzset();
        directory = fs::path(::testing::TempDir()) /
                    ("tovanu-fullauto-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::unique_ptr<Autopilot> Make() {
        Autopilot::Parts parts;
        // Reads the member at each call, so a test can move the time while an autopilot is alive.
        parts.now = [this] { return now; };
        parts.runDirectory = directory;
        return std::make_unique<Autopilot>(std::move(parts));
    }

    std::string Config() const {
        std::ifstream in(directory / "Config.ini", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    fs::path directory;
    std::int64_t now = kStart;
};

// ConfirmText works from the settings alone, with no autopilot. Fen become yuan with two decimals
// (200 to ￥2.00) and minutes become clock times (480 to 08:00), while the gift's price is that of
// its record.
TEST_F(FullAutoSwitches, ConfirmTextShowsTheLimits) {
    EXPECT_EQ(FullAuto::ConfirmText(Sound()), Gbk("开启全自动后，程序将按以下限制自动下单并发货：\n"
                                                  "礼品：洗衣粉(100g)（￥1.50）\n"
                                                  "发货地址：张三\n"
                                                  "单价上限：￥2.00\n"
                                                  "每日预算：￥100.00\n"
                                                  "间隔：15分钟\n"
                                                  "工作时间：08:00-23:00\n"
                                                  "确定开启？"));
}

TEST_F(FullAutoSwitches, BadSettingsAreRefusedAndSoundOnesKept) {
    auto autopilot = Make();
    FullAuto& full = autopilot->Full();
    FullAutoSettings bad = Sound();
    bad.intervalMinutes = 200;
    EXPECT_EQ(full.Apply(bad), Gbk("间隔须在5到120分钟之间"));
    // The refused set changed nothing in memory: 30 is still the default.
    EXPECT_EQ(full.Settings().intervalMinutes, 30);
    // The defaults have no gift or sender, so SetOn refuses and stays off.
    EXPECT_FALSE(full.SetOn(true)) << "not with the defaults";
    EXPECT_FALSE(full.On());
    // Nor did the refused Apply or SetOn write a section to the file.
    EXPECT_EQ(Config().find(Gbk("[全自动]")), std::string::npos);

    EXPECT_EQ(full.Apply(Sound()), "");
    EXPECT_NE(Config().find(Gbk("间隔=15")), std::string::npos) << Config();
    EXPECT_EQ(full.StatusText(), Gbk("全自动：未开启"));
}

// Each inner block ends one autopilot before the next is made, as closing the program would, so
// the state can only come from the file.
TEST_F(FullAutoSwitches, OnComesBackAfterARestartWithANotice) {
    {
        auto autopilot = Make();
        ASSERT_EQ(autopilot->Full().Apply(Sound()), "");
        ASSERT_TRUE(autopilot->Full().SetOn(true));
        EXPECT_TRUE(autopilot->Schedule().On()) << "自动发货 with it";
        // The notice is for a state restored at the start, not for the seller's own switch.
        EXPECT_EQ(autopilot->Full().NoticeText(), "");
    }
    EXPECT_NE(Config().find(Gbk("开启=1")), std::string::npos);
    // 18:30 by the test's clock.
    now += 3600;
    {
        auto autopilot = Make();
        EXPECT_TRUE(autopilot->Full().On());
        EXPECT_TRUE(autopilot->Schedule().On());
        EXPECT_EQ(autopilot->Full().NoticeText(), Gbk("全自动已恢复（上次关闭时开启）"));
        EXPECT_EQ(autopilot->Full().Settings().intervalMinutes, 15);
        // The first round at once: 18:30 is within the hours.
        EXPECT_EQ(autopilot->Full().NextRoundAt(), now);
        // True here means that the switch was made, not that it is on.
        ASSERT_TRUE(autopilot->Full().SetOn(false));
    }
    EXPECT_NE(Config().find(Gbk("开启=0")), std::string::npos);
    {
        auto autopilot = Make();
        EXPECT_FALSE(autopilot->Full().On());
        EXPECT_EQ(autopilot->Full().NoticeText(), "");
        // Off, there is no next round at all, rather than one far away.
        EXPECT_EQ(autopilot->Full().NextRoundAt(), std::nullopt);
    }
}

// Outside the hours the next round is the hours' start: after 23:00, the
// next morning's 08:00.
TEST_F(FullAutoSwitches, NextRoundOutsideTheHoursIsTheirStart) {
    auto autopilot = Make();
    ASSERT_EQ(autopilot->Full().Apply(Sound()), "");
    now = kStart + 6 * 3600;  // 23:30
    ASSERT_TRUE(autopilot->Full().SetOn(true));
    // 17:30 plus 14 h 30 min is 32:00, that is 08:00 the next day.
    EXPECT_EQ(autopilot->Full().NextRoundAt(), kStart + 14 * 3600 + 1800);  // 08:00 next day
    // On, but outside the hours: asking for a round does not start one.
    EXPECT_FALSE(autopilot->Full().BeginRoundIfDue());
}

}  // namespace
}  // namespace tovanu
