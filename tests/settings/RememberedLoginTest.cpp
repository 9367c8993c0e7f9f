/*
 * Checks how the login form's remembered state and the site domain travel through ProfileFile to
 * disk and back. StoreRememberedLogin writes a flag, a name and a scrambled password under
 * [Login], and LoadRememberedLogin turns them back into a struct. Expected files are compared as
 * whole byte strings, so key order and line breaks are part of what is fixed here. Loading has no
 * error result: unusable parts fall back to a default, each field on its own.
 */
#include "settings/RememberedLogin.h"

#include <gtest/gtest.h>

#include "settings/Scrambler.h"
#include "settings/SettingsFiles.h"
#include "settings/TempDirectory.h"

namespace tovanu {
namespace {

class RememberedLoginTest : public testing::TempDirectoryTest {
protected:
    // The base SetUp has to run first because it sets dir_. The config directory must be made
    // here, as ProfileFile's Write does not create directories.
    void SetUp() override {
        TempDirectoryTest::SetUp();
        std::filesystem::create_directory(dir_ / "config");
    }
    std::filesystem::path LoginPath() const { return LoginSettingsPath(dir_); }
};

TEST_F(RememberedLoginTest, ConfigDirectoryWithoutFileStartsCheckedAndStoresAClearedBox) {
    ProfileFile file(LoginPath());
    const auto fresh = LoadRememberedLogin(file);
    EXPECT_TRUE(fresh.remember);
    EXPECT_EQ(fresh.loginName, "");
    EXPECT_EQ(fresh.password, "");

    // With the box cleared, the name and password passed in are dropped. Their keys are written
    // empty rather than left out, which overwrites anything stored earlier.
    StoreRememberedLogin(file, false, "bob", "secret");
    EXPECT_EQ(ReadBytes(dir_ / "config" / "Config.ini"),
              "[Login]\r\nRememberPassword=0\r\nLoginName=\r\nUserPass=\r\n");
    const auto loaded = LoadRememberedLogin(file);
    EXPECT_FALSE(loaded.remember);
    EXPECT_EQ(loaded.loginName, "");
    EXPECT_EQ(loaded.password, "");
}

TEST_F(RememberedLoginTest, CheckedBoxStoresNameAndScrambledPassword) {
    ProfileFile file(LoginPath());
    const std::string name = "\xD5\xC5\xC8\xFD shop";  // GBK name with a space
    StoreRememberedLogin(file, true, name, "p@ss word");
    // The nine password bytes become 18 hex digits, followed by the nine-digit check tail, 27
    // characters in all. A change of key or mask breaks this line, and with it the passwords users
    // have already stored.
    EXPECT_EQ(ReadBytes(LoginPath()),
              "[Login]\r\nRememberPassword=1\r\nLoginName=" + name +
                  "\r\nUserPass=2A1A29297A2D35283E68D977BE3\r\n");  // under the shipped key
    const auto loaded = LoadRememberedLogin(file);
    EXPECT_TRUE(loaded.remember);
    EXPECT_EQ(loaded.loginName, name);
    EXPECT_EQ(loaded.password, "p@ss word");

    // Clearing the box later wipes what was remembered.
    StoreRememberedLogin(file, false, name, "p@ss word");
    EXPECT_EQ(ReadBytes(LoginPath()),
              "[Login]\r\nRememberPassword=0\r\nLoginName=\r\nUserPass=\r\n");
}

TEST_F(RememberedLoginTest, RememberIsOnUnlessExactlyZeroAndABadPasswordReadsEmpty) {
    // The flag is compared as text, not as a number, so "00" counts as on. " 0 " is off because
    // the blanks are trimmed before the comparison.
    struct Case {
        std::string flag;
        bool expected;
    } cases[] = {{"0", false}, {"1", true}, {"", true}, {"00", true}, {" 0 ", false}, {"no", true}};
    for (const auto& c : cases) {
        // The stored password has eight characters, fewer than the nine of the check tail, so it
        // reads as empty while the name still loads.
        WriteBytes(LoginPath(), "[Login]\r\nRememberPassword=" + c.flag +
                                    "\r\nLoginName=bob\r\nUserPass=41424344\r\n");
        const auto loaded = LoadRememberedLogin(ProfileFile(LoginPath()));
        EXPECT_EQ(loaded.remember, c.expected) << c.flag;
        EXPECT_EQ(loaded.loginName, "bob");
        EXPECT_EQ(loaded.password, "");
    }
}

// A login file damaged on disk: nothing of it crashes the start, and what
// cannot be read reads as nothing remembered.
TEST_F(RememberedLoginTest, DamagedLoginFileReadsAsLittleAsItHolds) {
    std::string junk;
    // 37 is odd, so each run of 256 steps yields every byte value once. The junk thus holds NULs,
    // line breaks, brackets and "=" signs, the same on every run.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 37) & 0xFF);
    // The fields are judged separately: a flag of 0 and the name bob survive a password that
    // cannot be read. The 100000-byte name comes back cut to kMaxValueBytes, and a password cut
    // the same way no longer ends in a valid tail.
    struct Case {
        const char* name;
        std::string file;
        bool remember;
        std::string loginName;
    } cases[] = {
        {"binary junk", junk, true, ""},
        {"junk after the section", "[Login]\r\nLoginName=bob\r\n" + junk, true, "bob"},
        {"huge values",
         "[Login]\r\nRememberPassword=1\r\nLoginName=" + std::string(100000, 'n') +
             "\r\nUserPass=" + std::string(100000, 'A') + "\r\n",
         true, std::string(ProfileFile::kMaxValueBytes, 'n')},
        {"password not hex", "[Login]\r\nRememberPassword=0\r\nLoginName=bob\r\nUserPass=zz\r\n",
         false, "bob"},
        {"password of odd length", "[Login]\r\nLoginName=bob\r\nUserPass=2A1A2\r\n", true, "bob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(LoginPath(), c.file);
        const auto loaded = LoadRememberedLogin(ProfileFile(LoginPath()));
        EXPECT_EQ(loaded.remember, c.remember);
        EXPECT_EQ(loaded.loginName, c.loginName);
        EXPECT_EQ(loaded.password, "");
    }
}

TEST_F(RememberedLoginTest, DomainIsStoredExactlyAsTyped) {
    // This is Config.ini directly in dir_, a different file from the login one under config.
    ProfileFile mainFile(MainSettingsPath(dir_));
    EXPECT_EQ(ReadSiteDomain(mainFile), "");
    ASSERT_TRUE(WriteSiteDomain(mainFile, "http://Shop.Example.com:8080/"));
    // [配置] 域名 in GBK.
    EXPECT_EQ(ReadBytes(dir_ / "Config.ini"),
              "[\xC5\xE4\xD6\xC3]\r\n\xD3\xF2\xC3\xFB=http://Shop.Example.com:8080/\r\n");
    EXPECT_EQ(ReadSiteDomain(mainFile), "http://Shop.Example.com:8080/");
    // The section and the key inside it have the same four bytes as their name.
    EXPECT_EQ(ShopSectionName(), "\xB5\xEA\xC6\xCC");
    EXPECT_EQ(ShopNameKeyName(), "\xB5\xEA\xC6\xCC");
}

}  // namespace
}  // namespace tovanu
