/*
 * Pins down how ProfileFile reads and writes INI files as raw bytes with GBK text. The tests put
 * bytes on disk with WriteBytes, build a ProfileFile on that path, and compare what Read returns
 * or what Write leaves behind. Read answers a failed lookup with an empty string, while Write
 * reports success through its bool. The two are tied together: Write refuses names and values that
 * Read could not find again unchanged, and leaves the file as it was when it refuses.
 */
#include "settings/ProfileFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "settings/TempDirectory.h"

namespace tovanu {
namespace {

class ProfileFileTest : public testing::TempDirectoryTest {
protected:
    // Names the path but creates nothing, so a test that skips WriteBytes starts without a file.
    std::filesystem::path File() const { return dir_ / "Config.ini"; }
};

// Blanks are trimmed from the names in the file and from the arguments alike, so " Login" finds "[
// Login ]". A matching pair of quotes is dropped but shields the blanks inside it; a quote without
// a partner of the same kind stays part of the value.
TEST_F(ProfileFileTest, ReadsLikeThePrivateProfileFunctions) {
    // The search does not end at the first section of the right name: with [A], [B] and [a] in one
    // file, k is still found under the third header. Among equal keys the earlier one counts. A
    // missing key, a missing section and a stored empty value all read as "", so a caller cannot
    // tell them apart.
    struct Case {
        const char* why;
        std::string file, section, key, expected;
    } cases[] = {
        {"plain", "[Login]\r\nLoginName=bob\r\n", "Login", "LoginName", "bob"},
        {"LF only", "[Login]\nLoginName=bob\n", "Login", "LoginName", "bob"},
        {"CR only", "[Login]\rname1=val1\rname2=val2\r", "Login", "name1", "val1"},
        {"CR only, last key", "[Login]\rname1=val1\rname2=val2", "Login", "name2", "val2"},
        {"mixed line ends", "[A]\rx=1\nk=2\r\n[B]\rk=3", "A", "k", "2"},
        {"no final line break", "[Login]\r\nLoginName=bob", "Login", "LoginName", "bob"},
        {"names fold ASCII", "[login]\r\nLOGINNAME=bob\r\n", "LOGIN", "loginName", "bob"},
        {"blanks around names and value", "  [ Login ]  \r\n \tLoginName \t=  bob b \t\r\n",
         " Login", "LoginName ", "bob b"},
        {"full-width blanks", "[A]\r\nk=\xA1\xA1v\xA1\xA1\r\n", "A", "k", "v"},
        {"double quotes dropped", "[A]\r\nk=\"  x y \"\r\n", "A", "k", "  x y "},
        {"single quotes dropped", "[A]\r\nk='x'\r\n", "A", "k", "x"},
        {"unmatched quotes kept", "[A]\r\nk=\"x'\r\n", "A", "k", "\"x'"},
        {"lone quote kept", "[A]\r\nk=\"\r\n", "A", "k", "\""},
        {"empty quotes", "[A]\r\nk=\"\"\r\n", "A", "k", ""},
        {"value keeps inner =", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
        {"missing key", "[A]\r\nk=1\r\n", "A", "j", ""},
        {"missing section", "[A]\r\nk=1\r\n", "B", "k", ""},
        {"key of another section", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "A", "j", ""},
        {"key before any section", "k=1\r\n[A]\r\n", "A", "k", ""},
        {"comment is no key", "[A]\r\n;k=1\r\n", "A", "k", ""},
        {"first key wins", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "1"},
        {"later section of the same name", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=3\r\n", "A", "k", "3"},
        {"GBK names", "[\xC5\xE4\xD6\xC3]\r\n\xD3\xF2\xC3\xFB=a.com\r\n", "\xC5\xE4\xD6\xC3",
         "\xD3\xF2\xC3\xFB", "a.com"},
        // 81 41 and 81 61 are two different characters whose trail bytes look
        // like A and a; only ASCII letters fold.
        {"trail byte not folded", "[\x81\x41]\r\nk=1\r\n", "\x81\x61", "k", ""},
        // 81 5D ends in the byte of "]"; the header still closes at the real "]".
        {"trail byte is not ]", "[\x81\x5D]\r\nk=1\r\n", "\x81\x5D", "k", "1"},
    };
    for (const auto& c : cases) {
        // Truncates what the previous case left, so no case can find another's keys.
        WriteBytes(File(), c.file);
        EXPECT_EQ(ProfileFile(File()).Read(c.section, c.key), c.expected) << c.why;
    }
    EXPECT_EQ(ProfileFile(dir_ / "missing.ini").Read("A", "k"), "");
}

TEST_F(ProfileFileTest, ReadReturnsAtMost10239BytesAndNeverHalfACharacter) {
    WriteBytes(File(), "[A]\r\nk=" + std::string(20000, 'a') + "\r\n");
    EXPECT_EQ(ProfileFile(File()).Read("A", "k"), std::string(10239, 'a'));

    std::string wide;
    // Two bytes per character make 12000 bytes, well over the limit and with character boundaries
    // at even offsets.
    for (int i = 0; i < 6000; ++i)
        wide += "\xD6\xD0";
    WriteBytes(File(), "[A]\r\nk=" + wide + "\r\n");
    // The 10239th byte would be the lead byte of character 5120, so the cut falls one byte
    // earlier, after 5119 whole characters or 10238 bytes.
    EXPECT_EQ(ProfileFile(File()).Read("A", "k"), wide.substr(0, 10238));

    // The quotes do not count towards the limit: 10241 bytes follow the "=", and the 10239 inside
    // come back whole. Cutting before unquoting would lose the closing quote, and the opening one
    // would then stay in the value.
    WriteBytes(File(), "[A]\r\nk=\"" + std::string(10239, 'b') + "\"\r\n");
    EXPECT_EQ(ProfileFile(File()).Read("A", "k"), std::string(10239, 'b'));
}

// A replaced line is rebuilt from the arguments: "K = old " becomes "k=new", with the caller's
// spelling and without the blanks, but its own line break stays. Inserted lines end in CR LF, even
// in a CR file.
TEST_F(ProfileFileTest, WriteChangesOnlyTheKeyItWrites) {
    const std::string original =
        "; settings\r\n[A]\r\nx=1\r\nK = old \r\ny=2\r\n\r\n[B]\r\nk=other\r\n";
    // A new key goes after the last non-blank line of its section, so z=9 follows y=2 and the
    // blank line still stands before [B]. When the file ends without a line break, one is added
    // first; otherwise "x=1" and "y=2" would merge into a single value "1y=2".
    struct Case {
        const char* why;
        std::string before, section, key, value, after;
    } cases[] = {
        {"replaced in place", original, "a", "k", "new",
         "; settings\r\n[A]\r\nx=1\r\nk=new\r\ny=2\r\n\r\n[B]\r\nk=other\r\n"},
        {"new key after the section's last line", original, "B", "z", "9", original + "z=9\r\n"},
        {"new key before the blank line", original, "A", "z", "9",
         "; settings\r\n[A]\r\nx=1\r\nK = old \r\ny=2\r\nz=9\r\n\r\n[B]\r\nk=other\r\n"},
        {"new section at the end", original, "C", "k", "v", original + "[C]\r\nk=v\r\n"},
        {"LF file keeps its line breaks", "[A]\nk=1\nz=2\n", "A", "k", "5", "[A]\nk=5\nz=2\n"},
        {"CR file: key replaced in place", "[A]\rk=1\rz=2\r", "A", "k", "5", "[A]\rk=5\rz=2\r"},
        {"CR file: new key inside its section", "[A]\rx=1\r[B]\ry=2\r", "A", "k", "v",
         "[A]\rx=1\rk=v\r\n[B]\ry=2\r"},
        {"CR file: new section after the last line", "[A]\rx=1\r", "B", "k", "v",
         "[A]\rx=1\r[B]\r\nk=v\r\n"},
        {"section ending the file without line break", "[A]\r\nx=1", "A", "y", "2",
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"new section after a last line without break", "[A]\r\nx=1", "B", "y", "2",
         "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"empty value", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
        {"GBK names and value", "", "\xC5\xE4\xD6\xC3", "\xD3\xF2\xC3\xFB", "\xD6\xD0",
         "[\xC5\xE4\xD6\xC3]\r\n\xD3\xF2\xC3\xFB=\xD6\xD0\r\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(File(), c.before);
        ProfileFile file(File());
        EXPECT_TRUE(file.Write(c.section, c.key, c.value)) << c.why;
        EXPECT_EQ(ReadBytes(File()), c.after) << c.why;
        // Reads through the object that wrote, so it must see its own change and not contents from
        // before it.
        EXPECT_EQ(file.Read(c.section, c.key), c.value) << c.why;
    }
}

TEST_F(ProfileFileTest, WriteCreatesAMissingFileAndLeavesNoTemporaryFile) {
    ProfileFile file(File());
    ASSERT_TRUE(file.Write("Login", "RememberPassword", "1"));
    ASSERT_TRUE(file.Write("Login", "LoginName", "bob"));
    // Replaces the first key where it stands, so RememberPassword stays ahead of LoginName instead
    // of moving to the end.
    ASSERT_TRUE(file.Write("Login", "RememberPassword", "0"));
    EXPECT_EQ(ReadBytes(File()), "[Login]\r\nRememberPassword=0\r\nLoginName=bob\r\n");
    int entries = 0;
    // Counting the entries catches a leftover file whatever its name is.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// The umask belongs to the whole process and has to be put back at the end. The checks must stay
// EXPECT: a failed ASSERT would return before the last line and leave later tests running with no
// umask.
TEST_F(ProfileFileTest, FilesAreReadableByTheirOwnerOnly) {
    namespace fs = std::filesystem;
    // With no umask the mode is what the file was created with.
    const mode_t previous = umask(0);
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    ProfileFile file(File());
    EXPECT_TRUE(file.Write("Login", "UserPass", "secret"));
    EXPECT_EQ(fs::status(File()).permissions(), ownerOnly);
    // A file that an earlier version left readable to all is closed on the next write.
    fs::permissions(File(), ownerOnly | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(file.Write("Login", "UserPass", "other"));
    EXPECT_EQ(fs::status(File()).permissions(), ownerOnly);
    umask(previous);
}

// These inputs would alter the file's structure or come back different. "1\nx=2" would add a key
// x, and key "k=j" with value "1" would read back as key k with value "j=1".
TEST_F(ProfileFileTest, WriteRefusesWhatWouldNotReadBack) {
    const std::string original = "[A]\r\nk=1\r\n";
    // The NUL case needs an explicit length of 3, since a plain literal would end at the NUL. Its
    // literal is split because "\02" would be taken as one octal escape.
    struct Case {
        const char* why;
        std::string section, key, value;
    } cases[] = {
        {"CR in value", "A", "k", "1\r[B]"},
        {"LF in value", "A", "k", "1\nx=2"},
        {"NUL in value", "A", "k",
         std::string("1\0"
                     "2",
                     3)},
        {"LF in key", "A", "k\nj", "1"},
        {"CR in section", "A\r", "k", "1"},
        {"= in key", "A", "k=j", "1"},
        {"blank key", "A", "  ", "1"},
        {"key like a header", "A", "[B]", "1"},
        {"key like a comment", "A", ";k", "1"},
        {"] in section", "A]x", "k", "1"},
        // "[A\xB0]" would read as a header left open: B0 takes "]" as its trail byte.
        {"section ending in a lead byte", "A\xB0", "k", "1"},
    };
    for (const auto& c : cases) {
        WriteBytes(File(), original);
        EXPECT_FALSE(ProfileFile(File()).Write(c.section, c.key, c.value)) << c.why;
        // A false result is not enough; the bytes must also be untouched.
        EXPECT_EQ(ReadBytes(File()), original) << c.why;
    }
}

TEST_F(ProfileFileTest, WriteIntoAMissingDirectoryFails) {
    const auto missing = dir_ / "config";
    ProfileFile file(missing / "Config.ini");
    // Write creates a missing file but not its parent directory, so that directory has to exist
    // beforehand.
    EXPECT_FALSE(file.Write("Login", "LoginName", "bob"));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(file.Read("Login", "LoginName"), "");
}

}  // namespace
}  // namespace tovanu
