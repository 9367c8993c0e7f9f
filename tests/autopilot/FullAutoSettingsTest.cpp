// 全自动's settings in [全自动] of Config.ini: written and read back, the
// file's own bytes for a known set, and the check's message for each bad
// value.
#include "autopilot/FullAutoSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "data/Charset.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// A set that passes Check, the base each case spoils. Amounts are in fen (200 is 2.00 yuan) and
// times are minutes from midnight: 480 is 08:00, 1380 is 23:00.
FullAutoSettings Sound() {
    FullAutoSettings s;
    s.giftRecord = R"({"item_id":"11","lipin":"A","price":"1.50"})";
    s.senderRecord = R"({"address_id":"101","consignee":"B"})";
    s.priceCap = 200;
    s.dailyBudget = 10000;
    s.intervalMinutes = 30;
    s.startMinute = 8 * 60;
    s.endMinute = 23 * 60;
    return s;
}

// An empty directory for each test, so Config.ini exists only once the test has written it.
class FullAutoSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::path(::testing::TempDir()) /
                    ("tovanu-fullauto-settings-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run that was cut short may have left under the same name.
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string Bytes() const {
        // Read in binary and compared whole, so the line ends and the GBK bytes are checked as
        // they stand in the file.
        std::ifstream in(directory / "Config.ini", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    fs::path directory;
};

// Fixes the section name, the order of the keys and the form of each value, so a change to any of
// them fails here even if Load could still read it back. The records are plain ASCII and go into
// the expected text without Gbk.
TEST_F(FullAutoSettingsFile, WrittenAndReadBack) {
    ProfileFile file(directory / "Config.ini");
    FullAutoSettings s = Sound();
    s.on = true;
    // 450 minutes, written as 07:30. The half hour shows that minutes are kept as well as hours.
    s.startMinute = 7 * 60 + 30;
    ASSERT_TRUE(s.Save(file));
    EXPECT_EQ(Bytes(), Gbk("[全自动]\r\n开启=1\r\n礼品=") + s.giftRecord + Gbk("\r\n发货地址=") +
                           s.senderRecord +
                           Gbk("\r\n单价上限=200\r\n每日预算=10000\r\n间隔=30\r\n开始时间=07:30\r\n"
                               "结束时间=23:00\r\n"));
    EXPECT_EQ(FullAutoSettings::Load(file), s);
}

// Load on a file that is not there gives off, 30 minutes and 08:00 to 23:00. With no gift chosen
// these defaults do not pass Check, whose first complaint is the gift.
TEST_F(FullAutoSettingsFile, MissingFileGivesTheDefaults) {
    const FullAutoSettings s = FullAutoSettings::Load(ProfileFile(directory / "Config.ini"));
    EXPECT_FALSE(s.on);
    EXPECT_EQ(s.intervalMinutes, 30);
    EXPECT_EQ(s.startMinute, 480);
    EXPECT_EQ(s.endMinute, 1380);
    EXPECT_EQ(s.Check(), Gbk("请选择礼品类型"));
}

// One row of the table: change is applied to a fresh Sound(), and message is what Check must then
// say.
struct CheckCase {
    const char* name;
    std::function<void(FullAutoSettings&)> change;
    const char* message;  // UTF-8; "" when sound
};

// Lets GoogleTest name the case in a failure; the std::function inside has no printed form.
std::ostream& operator<<(std::ostream& out, const CheckCase& c) {
    return out << c.name;
}

class FullAutoSettingsCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FullAutoSettingsCheck, GivesTheMessageOfTheBadValue) {
    FullAutoSettings s = Sound();
    GetParam().change(s);
    EXPECT_EQ(s.Check(), Gbk(GetParam().message));
}

// Both ends of the interval are allowed: 5 and 120 pass, 4 and 121 do not. "NoSender" uses "{}", a
// record that is not empty text but holds no address. "BudgetUnderCap" sets 100 fen against the
// cap of 200, a budget that could not pay for one gift at the full cap.
INSTANTIATE_TEST_SUITE_P(
    Values, FullAutoSettingsCheck,
    ::testing::Values(
        CheckCase{"Sound", [](FullAutoSettings&) {}, ""},
        CheckCase{"NoGift", [](FullAutoSettings& s) { s.giftRecord.clear(); }, "请选择礼品类型"},
        CheckCase{"NoSender", [](FullAutoSettings& s) { s.senderRecord = "{}"; }, "请选择发货地址"},
        CheckCase{"ZeroCap", [](FullAutoSettings& s) { s.priceCap = 0; }, "单价上限须大于0元"},
        CheckCase{"ZeroBudget", [](FullAutoSettings& s) { s.dailyBudget = 0; },
                  "每日预算须大于0元"},
        CheckCase{"BudgetUnderCap", [](FullAutoSettings& s) { s.dailyBudget = 100; },
                  "每日预算不能少于单价上限"},
        CheckCase{"IntervalFour", [](FullAutoSettings& s) { s.intervalMinutes = 4; },
                  "间隔须在5到120分钟之间"},
        CheckCase{"IntervalFive", [](FullAutoSettings& s) { s.intervalMinutes = 5; }, ""},
        CheckCase{"Interval120", [](FullAutoSettings& s) { s.intervalMinutes = 120; }, ""},
        CheckCase{"Interval121", [](FullAutoSettings& s) { s.intervalMinutes = 121; },
                  "间隔须在5到120分钟之间"},
        CheckCase{"HoursReversed",
                  [](FullAutoSettings& s) {
                      // 1380 to 480: hours that run past midnight are refused, not wrapped into
                      // the next day.
                      s.startMinute = 23 * 60;
                      s.endMinute = 8 * 60;
                  },
                  "工作时间的开始须早于结束"},
        CheckCase{"HoursWholeDay",
                  [](FullAutoSettings& s) {
                      s.startMinute = 0;
                      // 1440 is one past the day's last minute, 1439, and is valid as an end; this
                      // is how a whole day is stored.
                      s.endMinute = 24 * 60;
                  },
                  ""}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu
