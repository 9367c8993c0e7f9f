// What 全自动设置 does without its window: a whole working day (00:00 to
// 00:00) kept as 24:00, the saved choice found in lists whose items changed
// their details, and the robots' entries refused with their messages.
#include "autopilot/FullAutoForm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "autopilot/FullAuto.h"
#include "autopilot/RobotList.h"
#include "data/Charset.h"
#include "settings/SettingsFiles.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// Gives each test a FullAuto on an empty run directory of its own. FullAutoForm and RobotList are
// both built on that one object, so what they keep lands in the same settings file.
class FullAutoFormFile : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = fs::path(::testing::TempDir()) /
                     ("tovanu-fullauto-form-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory_);
        // Must make more than one level: in a table test the name holds a slash, as in
        // "CheckedBeforeTheyAreKept/Https".
        fs::create_directories(directory_);
        FullAuto::Parts parts;
        parts.now = [] { return std::int64_t{1799050800}; };
        parts.runDirectory = directory_;
        // Only the clock and the run directory are set; the other parts stay at their defaults, as
        // saving settings and robots is all these tests do.
        full_ = std::make_unique<FullAuto>(std::move(parts));
    }
    void TearDown() override {
        // As a member, full_ would otherwise outlive the directory it was given.
        full_.reset();
        fs::remove_all(directory_);
    }

    std::string Bytes() const {
        // Binary, so that the \r\n the tests look for comes through unchanged. A file that does
        // not exist reads as "".
        std::ifstream in(MainSettingsPath(directory_), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // Amounts are text in yuan, as a seller types them. The working hours are left for the test to
    // set.
    static FullAutoEntries Sound() {
        FullAutoEntries e;
        e.giftRecord = R"({"item_id":"11","lipin":"A","price":"1.50"})";
        e.senderRecord = R"({"address_id":"101","consignee":"B"})";
        e.priceCapText = "2.00";
        e.dailyBudgetText = "100";
        e.intervalMinutes = 10;
        return e;
    }

    fs::path directory_;
    std::unique_ptr<FullAuto> full_;
};

// 00:00 to 00:00 would fail the rule that the start comes before the end, so Save keeps the end as
// 24:00 and Entries turns it back. The budget shows the change of unit: "100" yuan is kept as
// 10000 fen.
TEST_F(FullAutoFormFile, AWholeDayIsKeptAsMidnightToTwentyFour) {
    FullAutoForm form(*full_);
    FullAutoEntries e = Sound();
    e.startMinute = 0;
    e.endMinute = 0;
    const FullAutoForm::Outcome outcome = form.Save(e, [](const std::string&) { return true; });
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.status, Gbk("设置已保存"));
    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find(Gbk("开始时间=00:00\r\n")), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(Gbk("结束时间=24:00\r\n")), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(Gbk("每日预算=10000\r\n")), std::string::npos) << bytes;
    // Shown again as 00:00 to 00:00.
    EXPECT_EQ(form.Entries().startMinute, 0);
    EXPECT_EQ(form.Entries().endMinute, 0);
    // Built from the kept amount, not from the typed "100", hence the two decimals.
    EXPECT_EQ(form.Entries().dailyBudgetText, "100.00");
}

// The result is an index into the records, or -1. Only the number is compared: "11" is found at
// index 1 although its price went from 1.50 to 1.80. No match, no saved record and a saved record
// without the key all give -1.
TEST(FullAutoFormRecords, TheSavedChoiceIsFoundByItsNumber) {
    const std::vector<std::string> records{R"({"item_id":"12","lipin":"B","price":"2.00"})",
                                           R"({"item_id":"11","lipin":"A","price":"1.80"})"};
    EXPECT_EQ(FullAutoForm::FindRecord(records, R"({"item_id":"11","lipin":"A","price":"1.50"})",
                                       "item_id"),
              1);
    EXPECT_EQ(FullAutoForm::FindRecord(records, R"({"item_id":"15"})", "item_id"), -1);
    EXPECT_EQ(FullAutoForm::FindRecord(records, "", "item_id"), -1);
    EXPECT_EQ(FullAutoForm::FindRecord(records, R"({"lipin":"A"})", "item_id"), -1);
}

struct RobotEntry {
    const char* name;
    const char* webhook;
    int before;  // robots already kept
    const char* message;
};

// GoogleTest prints a failed parameter through this; without it the struct would show as raw
// bytes.
void PrintTo(const RobotEntry& entry, std::ostream* out) {
    *out << entry.name;
}

// WithParamInterface alone adds the parameter, since FullAutoFormFile already brings the
// ::testing::Test base.
class RobotEntries : public FullAutoFormFile, public ::testing::WithParamInterface<RobotEntry> {};

TEST_P(RobotEntries, CheckedBeforeTheyAreKept) {
    const RobotEntry& entry = GetParam();
    RobotList list(*full_);
    // The robots already kept are of another kind than the one under test, so the limit of five is
    // shown to count all kinds together.
    for (int i = 0; i < entry.before; ++i)
        ASSERT_EQ(
            list.Add(RobotKind::WeCom, "https://qyapi.weixin.qq.com/" + std::to_string(i), ""), "");
    EXPECT_EQ(list.Add(RobotKind::DingTalk, entry.webhook, "SECx"), Gbk(entry.message));
    // An empty message means accepted, which adds one: 4 before gives 5. The refused sixth leaves
    // 5.
    const std::size_t kept = static_cast<std::size_t>(entry.before) + (*entry.message ? 0 : 1);
    EXPECT_EQ(list.Robots().size(), kept);
    EXPECT_EQ(RobotList(*full_).Robots().size(), kept) << "as the file has them";
}

// "Http" fills the fifth and last place and "Sixth" is one too many. "SchemeOnly" shows that the
// prefix without an address after it is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, RobotEntries,
    ::testing::Values(
        RobotEntry{"Https", "https://oapi.dingtalk.com/robot/send?access_token=1", 0, ""},
        RobotEntry{"Http", "http://127.0.0.1:8080/robot/dingtalk", 4, ""},
        RobotEntry{"Empty", "", 0, "请填写机器人地址（以http://或https://开头）"},
        RobotEntry{"SchemeOnly", "https://", 0, "请填写机器人地址（以http://或https://开头）"},
        RobotEntry{"NoScheme", "oapi.dingtalk.com/robot/send", 0,
                   "请填写机器人地址（以http://或https://开头）"},
        RobotEntry{"Sixth", "https://oapi.dingtalk.com/robot/send", 5, "最多只能添加5个机器人"}),
    [](const ::testing::TestParamInfo<RobotEntry>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu
