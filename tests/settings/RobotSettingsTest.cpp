/*
 * Stores notification robots through a ProfileFile in a temporary directory and checks both ends
 * of the path: the entries LoadRobotSettings reads back, and the raw bytes left on disk. Each test
 * writes with StoreRobotSetting first, because loading sees only what the file holds. Bad input is
 * handled at two points: some slots are refused when storing, while an entry without an address or
 * with an unknown kind is dropped when loading.
 */
#include "settings/RobotSettings.h"

#include <gtest/gtest.h>

#include "settings/SettingsFiles.h"
#include "settings/TempDirectory.h"

namespace tovanu {
namespace {

class RobotSettingsTest : public testing::TempDirectoryTest {
protected:
    std::filesystem::path MainPath() const { return MainSettingsPath(dir_); }
};

TEST_F(RobotSettingsTest, StoredRobotsReadBackWithTheirSecrets) {
    ProfileFile file(MainPath());
    ASSERT_TRUE(
        StoreRobotSetting(file, {1, RobotKind::DingTalk, "https://d/send?t=1", "SECsecret1"}));
    ASSERT_TRUE(StoreRobotSetting(file, {3, RobotKind::Feishu, "https://f/hook/2", "feishuKey9"}));

    // Slot 2 was never stored, so slot 3 comes back at index 1: the list has no gaps, and the slot
    // must be read from the entry, not from its position.
    const auto robots = LoadRobotSettings(file);
    ASSERT_EQ(robots.size(), 2u);
    EXPECT_EQ(robots[0].slot, 1);
    EXPECT_EQ(robots[0].kind, RobotKind::DingTalk);
    EXPECT_EQ(robots[0].webhook, "https://d/send?t=1");
    EXPECT_EQ(robots[0].secret, "SECsecret1");
    EXPECT_EQ(robots[1].slot, 3);
    EXPECT_EQ(robots[1].kind, RobotKind::Feishu);
    EXPECT_EQ(robots[1].webhook, "https://f/hook/2");
    EXPECT_EQ(robots[1].secret, "feishuKey9");
}

TEST_F(RobotSettingsTest, FileNamesTheKindsInChineseAndNeverHoldsASecretInTheClear) {
    ProfileFile file(MainPath());
    ASSERT_TRUE(StoreRobotSetting(file, {2, RobotKind::WeCom, "https://w/send?key=a", ""}));
    ASSERT_TRUE(StoreRobotSetting(file, {1, RobotKind::DingTalk, "https://d/s", "SECsecret1"}));
    // Read as plain bytes, since reading back through ProfileFile would hide both the encoding and
    // a secret written in the clear.
    const std::string bytes = ReadBytes(MainPath());
    // [通知], 机器人2类型=企业微信, 机器人1类型=钉钉 in GBK.
    EXPECT_NE(bytes.find("[\xCD\xA8\xD6\xAA]\r\n"), std::string::npos);
    // The literal is split before the 2 because a hex escape takes every hex digit that follows:
    // "\xCB2" would be one escape, not a byte and a digit.
    EXPECT_NE(bytes.find("\xBB\xFA\xC6\xF7\xC8\xCB"
                         "2\xC0\xE0\xD0\xCD=\xC6\xF3\xD2\xB5\xCE\xA2\xD0\xC5\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("\xBB\xFA\xC6\xF7\xC8\xCB"
                         "1\xC0\xE0\xD0\xCD=\xB6\xA4\xB6\xA4\r\n"),
              std::string::npos);
    EXPECT_EQ(bytes.find("SECsecret1"), std::string::npos);
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
}

TEST_F(RobotSettingsTest, RobotsWithoutAddressOrKnownKindAreLeftOut) {
    ProfileFile file(MainPath());
    // An empty address can be stored; the entry is only left out on loading.
    ASSERT_TRUE(StoreRobotSetting(file, {1, RobotKind::WeCom, "", ""}));
    ASSERT_TRUE(StoreRobotSetting(file, {2, RobotKind::WeCom, "https://w/2", ""}));
    // 机器人2类型=QQ
    ASSERT_TRUE(file.Write("\xCD\xA8\xD6\xAA",
                           "\xBB\xFA\xC6\xF7\xC8\xCB"
                           "2\xC0\xE0\xD0\xCD",
                           "QQ"));
    ASSERT_TRUE(StoreRobotSetting(file, {4, RobotKind::Feishu, "https://f/4", ""}));
    EXPECT_FALSE(StoreRobotSetting(file, {0, RobotKind::Feishu, "https://f/0", ""}));
    EXPECT_FALSE(StoreRobotSetting(file, {6, RobotKind::Feishu, "https://f/6", ""}));

    const auto robots = LoadRobotSettings(file);
    // Slots 1, 2 and 4 are in the file: 1 has no address and the kind of 2 was overwritten with
    // QQ, so 4 alone is left.
    ASSERT_EQ(robots.size(), 1u);
    EXPECT_EQ(robots[0].slot, 4);
    EXPECT_EQ(robots[0].webhook, "https://f/4");
    EXPECT_EQ(robots[0].secret, "");
}

}  // namespace
}  // namespace tovanu
