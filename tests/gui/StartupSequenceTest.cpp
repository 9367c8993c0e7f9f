/*
 * Runs the start-up steps on temporary run directories: config/tmp is made and emptied, the shop
 * domain is settled, then node.dll is compared with the zip archive and restored if it differs.
 * RunStartupSequence joins these steps, while BindDomain, RestoreEngineIfMissing and
 * RestoreEngineArchive are also tested alone. The domain step calls its callback until a domain is
 * there, taken from the settings file or from what the callback returns. Tests that open the real
 * window must register the answer first, because the window blocks.
 */
#include "gui/StartupSequence.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <optional>

#include "GuiTestSupport.h"
#include "data/Charset.h"
#include "gui/DomainBindingWindow.h"
#include "gui/EngineArchive.h"
#include "settings/SettingsFiles.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingNotifier;
using test::TempRunDirectory;
using test::WriteFile;

// Held in memory as the expected contents of node.dll, so a cut, longer or altered copy shows in a
// plain string comparison.
const std::string kEngineBytes(70000, 'E');

std::string EngineZip() {
    return test::MakeZip({{"node.dll", kEngineBytes}});
}

// Answers the next domain window: types `typed` and confirms, or closes the
// window by its close box when `typed` is null.
void AnswerDomainWindow(const char* typed) {
    // The pointer is captured, not the text, so `typed` must stay valid until the window has been
    // shown.
    test::WhenModalShown([typed](QWidget* window) {
        if (!typed) {
            window->close();
            return;
        }
        // The edit box and the button are found by object name, so both strings must match the
        // names set in the window.
        QTest::keyClicks(window->findChild<QLineEdit*>(QStringLiteral("域名绑定_编辑框")),
                         QString::fromUtf8(typed));
        window->findChild<QPushButton*>(QStringLiteral("域名绑定_按钮"))->click();
    });
}

void WriteDomain(const fs::path& run, std::string_view domain) {
    ProfileFile mainFile(MainSettingsPath(run));
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(WriteSiteDomain(mainFile, domain));
}

TEST(StartupSequence, FirstStartAsksForTheDomainBeforeAnythingElse) {
    TempRunDirectory run;
    RecordingNotifier notifier;
    // Declared after the notifier it refers to, so it is destroyed first.
    ScopedNotifier installed(notifier);
    int asked = 0;
    const std::string domain = RunStartupSequence(run.Path(), EngineZip(), [&] {
        ++asked;
        // The scratch folders are ready; the engine is not restored yet.
        EXPECT_TRUE(fs::is_directory(run.Path() / "config" / "tmp"));
        EXPECT_FALSE(fs::exists(run.Path() / "node.dll"));
        // Must come before Ask, which returns after the window has been answered.
        AnswerDomainWindow("127.0.0.1:8080");
        return DomainBindingWindow::Ask(run.Path());
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(domain, "127.0.0.1:8080");
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_TRUE(fs::is_directory(run.Path() / "config"));
    EXPECT_TRUE(fs::is_empty(run.Path() / "config" / "tmp"));
    EXPECT_EQ(ReadFile(run.Path() / "node.dll"), kEngineBytes);
    // The names data and node.dll.part are used during a restore; neither may be left over.
    EXPECT_FALSE(fs::exists(run.Path() / "data"));
    EXPECT_FALSE(fs::exists(run.Path() / "node.dll.part"));
}

TEST(StartupSequence, ClosedOrEmptyDomainWindowComesBack) {
    TempRunDirectory run;
    RecordingNotifier notifier;
    ScopedNotifier installed(notifier);
    // One answer for each expected call. Closing gives no message, the empty text gives the
    // request to enter a domain, and the blanks and the real domain each give the "bound" message:
    // four calls, three messages.
    const char* answers[] = {nullptr, "", "   ", "shop.example"};
    int asked = 0;
    const std::string domain = BindDomain(run.Path(), [&] {
        AnswerDomainWindow(answers[asked++]);
        return DomainBindingWindow::Ask(run.Path());
    });
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(domain, "shop.example");
    // Blanks are stored as typed but read back as an empty domain.
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{charset::Gbk("请输入要绑定的域名"),
                                        charset::Gbk("已绑定，如错误请修改config.ini里的域名"),
                                        charset::Gbk("已绑定，如错误请修改config.ini里的域名")}));
}

TEST(StartupSequence, BoundDomainSkipsTheWindow) {
    TempRunDirectory run;
    WriteDomain(run.Path(), "  shop.example  ");
    // ADD_FAILURE yields no value, so the comma expression records the failure and still returns
    // the string the callback owes.
    const std::string domain =
        BindDomain(run.Path(), [] { return ADD_FAILURE() << "asked", std::string(); });
    EXPECT_EQ(domain, "shop.example");
}

TEST(StartupSequence, DamagedConfigIniNeverCrashes) {
    struct Case {
        const char* what;
        // A std::string with an explicit length, because the first row begins with a zero byte and
        // would read as empty from a plain C string.
        std::string contents;
        bool asks;
    } cases[] = {
        {"binary junk", std::string("\0\xFF\xFE[\x01\x02=\r\n\x80", 10) + std::string(5000, '\xC8'),
         true},
        {"no sections", "域名=x\r\nfoo\r\n", true},
        {"other section only", "[店铺]\r\ncookie=abc\r\n", true},
        {"very long line",
         "[" + charset::Gbk("配置") + "]\r\n" + charset::Gbk("域名") + "=" +
             std::string(200000, 'a') + "\r\n",
         false},
    };
    for (const auto& c : cases) {
        TempRunDirectory run;
        WriteFile(MainSettingsPath(run.Path()), c.contents);
        int asked = 0;
        // Writes the domain to the file but returns an empty string, so the result has to come
        // from reading the file again. This also shows that a damaged file can still take a new
        // domain.
        const std::string domain = BindDomain(run.Path(), [&] {
            ++asked;
            ProfileFile mainFile(MainSettingsPath(run.Path()));
            WriteSiteDomain(mainFile, "typed.example");
            return std::string();
        });
        EXPECT_EQ(asked, c.asks ? 1 : 0) << c.what;
        // "typed.example" has 13 characters. The 200000-byte value counts as a domain, so nothing
        // is asked, but it is cut to kMaxValueBytes.
        EXPECT_EQ(domain.size(), c.asks ? 13u : ProfileFile::kMaxValueBytes) << c.what;
    }
}

TEST(StartupSequence, ScratchFolderIsEmptiedOnEveryStart) {
    TempRunDirectory run;
    // With a domain bound beforehand the callback is not needed, and no window opens.
    WriteDomain(run.Path(), "shop.example");
    // A folder with a file in it, so emptying must go down into subfolders. keep.txt, one level
    // up, marks where it must stop.
    fs::create_directories(run.Path() / "config" / "tmp" / "nested");
    WriteFile(run.Path() / "config" / "tmp" / "reply.html", "old");
    WriteFile(run.Path() / "config" / "tmp" / "nested" / "x", "old");
    WriteFile(run.Path() / "config" / "keep.txt", "keep");
    RunStartupSequence(run.Path(), EngineZip(), [] { return std::string(); });
    EXPECT_TRUE(fs::is_directory(run.Path() / "config" / "tmp"));
    EXPECT_TRUE(fs::is_empty(run.Path() / "config" / "tmp"));
    EXPECT_EQ(ReadFile(run.Path() / "config" / "keep.txt"), "keep");
}

TEST(StartupSequence, IntactEngineIsNotReplaced) {
    TempRunDirectory run;
    WriteDomain(run.Path(), "shop.example");
    WriteFile(run.Path() / "node.dll", kEngineBytes);
    // A file named data would be overwritten and deleted by a restore.
    WriteFile(run.Path() / "data", "user file");
    RunStartupSequence(run.Path(), EngineZip(), [] { return std::string(); });
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 70000 bytes.
    EXPECT_TRUE(ReadFile(run.Path() / "node.dll") == kEngineBytes);
    EXPECT_EQ(ReadFile(run.Path() / "data"), "user file");
}

TEST(StartupSequence, UnwritableRunDirectoryStillReachesTheEnd) {
    TempRunDirectory parent;
    // A run "directory" that is a file: nothing can be created or written in it.
    const fs::path run = parent.Path() / "not-a-directory";
    WriteFile(run, "x");
    RecordingNotifier notifier;
    ScopedNotifier installed(notifier);
    int asked = 0;
    const std::string domain = RunStartupSequence(run, EngineZip(), [&] {
        ++asked;
        AnswerDomainWindow(" shop.example ");
        return DomainBindingWindow::Ask(run);
    });
    // The domain cannot be stored here, so reading it back would ask again without end. The value
    // returned by the window is accepted instead, with its blanks trimmed.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(domain, "shop.example");
    EXPECT_EQ(ReadFile(run), "x");
}

TEST(EngineArchive, DamagedArchivesLeaveNothingBehind) {
    const std::string good = EngineZip();
    struct Case {
        const char* what;
        std::string archive;
    } cases[] = {
        {"empty", ""},
        {"junk", std::string(4096, '\x5A')},
        {"truncated", good.substr(0, good.size() / 2)},
        // A flipped byte inside the deflated data fails the CRC check.
        {"corrupt data",
         [&] {
             std::string bytes = good;
             // A zip member starts with a 30-byte header and its name, 8 bytes here, so offset 60
             // lies beyond both. XOR with a nonzero value is sure to change the byte.
             bytes[60] = static_cast<char>(bytes[60] ^ 0x55);
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        TempRunDirectory run;
        EXPECT_FALSE(RestoreEngineArchive(run.Path(), c.archive)) << c.what;
        // Covers the finished engine and the intermediate files alike.
        EXPECT_TRUE(fs::is_empty(run.Path())) << c.what;
    }
}

TEST(EngineArchive, MembersNeverLandOutsideTheRunDirectory) {
    // The run directory is one level down, so "../escaped" would land in a folder the test can
    // inspect and that is cleaned up.
    TempRunDirectory parent;
    const fs::path run = parent.Path() / "run";
    fs::create_directories(run);
    const std::string archive =
        test::MakeZip({{"../escaped", "x"}, {"/abs", "x"}, {"node.dll", "engine"}});
    // One refused member makes the result false, yet the members after it are still unpacked:
    // node.dll comes last and is there.
    EXPECT_FALSE(RestoreEngineArchive(run, archive));
    EXPECT_EQ(ReadFile(run / "node.dll"), "engine");
    EXPECT_FALSE(fs::exists(parent.Path() / "escaped"));
    EXPECT_FALSE(fs::exists(run / "data"));
}

TEST(EngineArchive, StartUpRestoresAnEngineThatDiffersFromTheArchive) {
    std::string changed = kEngineBytes;
    // Changes one byte in the middle and keeps the length at 70000, so comparing sizes would miss
    // it.
    changed[changed.size() / 2] = 'X';
    struct Case {
        const char* what;
        std::optional<std::string> before;  // node.dll before the start, nullopt: none
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"cut short", kEngineBytes.substr(0, kEngineBytes.size() / 2)},
        {"same size, other bytes", changed},
        {"longer", kEngineBytes + "tail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRunDirectory run;
        if (c.before) WriteFile(run.Path() / "node.dll", *c.before);
        // Confirms that each row really starts from a mismatch; otherwise the restore below would
        // prove nothing.
        EXPECT_FALSE(EngineArchiveIntact(run.Path(), EngineZip()));
        RestoreEngineIfMissing(run.Path(), EngineZip());
        EXPECT_TRUE(ReadFile(run.Path() / "node.dll") == kEngineBytes);
        EXPECT_TRUE(EngineArchiveIntact(run.Path(), EngineZip()));
        EXPECT_FALSE(fs::exists(run.Path() / "data"));
        EXPECT_FALSE(fs::exists(run.Path() / "node.dll.part"));
    }
    // An intact engine is left alone.
    TempRunDirectory run;
    WriteFile(run.Path() / "node.dll", kEngineBytes);
    // A day in the past, so that rewriting the file, even with the same bytes, would show as a
    // newer time.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(run.Path() / "node.dll", stamp);
    RestoreEngineIfMissing(run.Path(), EngineZip());
    EXPECT_EQ(fs::last_write_time(run.Path() / "node.dll"), stamp);
    // An archive that cannot be read is never taken as matching.
    EXPECT_FALSE(EngineArchiveIntact(run.Path(), "junk"));
}

TEST(EngineArchive, RestoreNeverWritesThroughALinkInItsPlace) {
    TempRunDirectory parent;
    const fs::path run = parent.Path() / "run";
    fs::create_directories(run);
    // Both lie outside the run directory and stand behind the two names a restore writes to.
    const fs::path victims[] = {parent.Path() / "victim-data", parent.Path() / "victim-part"};
    for (const fs::path& victim : victims)
        WriteFile(victim, "keep");
    fs::create_symlink(victims[0], run / "data");
    fs::create_symlink(victims[1], run / "node.dll.part");

    EXPECT_TRUE(RestoreEngineArchive(run, EngineZip()));
    EXPECT_TRUE(ReadFile(run / "node.dll") == kEngineBytes);
    for (const fs::path& victim : victims)
        EXPECT_EQ(ReadFile(victim), "keep") << victim;
    // symlink_status looks at the link itself. Plain exists follows it, and would report a link
    // with a missing target as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(run / "data")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(run / "node.dll.part")));
}

}  // namespace
}  // namespace tovanu
