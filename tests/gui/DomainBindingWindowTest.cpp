/*
 * Checks the domain binding window through what a user sees and what the run directory holds
 * afterwards. The tests find the controls by object name, put text into the box, click the button
 * and then compare the notifier's messages, the window's visibility and the domain in the settings
 * file. Each test has its own temporary run directory, so no setting passes from one to the next.
 */
#include "gui/DomainBindingWindow.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "data/Charset.h"
#include "settings/SettingsFiles.h"

namespace tovanu {
namespace {

using test::RecordingNotifier;
using test::TempRunDirectory;

// The notifier receives GBK bytes, so the expected texts are converted once here and compared byte
// for byte.
const std::string kBound = charset::Gbk("已绑定，如错误请修改config.ini里的域名");
const std::string kAskAgain = charset::Gbk("请输入要绑定的域名");

TEST(DomainBindingWindow, HasItsCaptionControlsAndPlaces) {
    TempRunDirectory run;
    DomainBindingWindow window(run.Path());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("域名绑定"));
    EXPECT_EQ(window.size(), QSize(358, 102));
    auto* label = window.findChild<QLabel*>(QStringLiteral("标签1"));
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("域名绑定_编辑框"));
    auto* button = window.findChild<QPushButton*>(QStringLiteral("域名绑定_按钮"));
    // Stops the test when a name is not found, since the lines below dereference all three
    // pointers.
    ASSERT_TRUE(label && box && button);
    EXPECT_EQ(label->text(), QStringLiteral("域名"));
    EXPECT_EQ(label->geometry(), QRect(8, 24, 32, 24));
    EXPECT_EQ(box->geometry(), QRect(40, 24, 216, 32));
    EXPECT_EQ(button->text(), QStringLiteral("确认"));
    EXPECT_EQ(button->geometry(), QRect(264, 24, 80, 32));
}

// Confirms `typed` in a shown window; returns the notifier's record.
std::vector<std::string> Confirm(const std::filesystem::path& run, const QString& typed,
                                 bool* closed) {
    // Declared before the guard and the window, so it is destroyed after both and can still take a
    // message while they go.
    RecordingNotifier notifier;
    ScopedNotifier installed(notifier);
    DomainBindingWindow window(run);
    window.show();
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("域名绑定_编辑框"));
    // Goes in at the cursor in one step, blanks included; an empty string leaves the new box as it
    // is.
    box->insert(typed);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("域名绑定_按钮")),
                      Qt::LeftButton);
    *closed = !window.isVisible();
    return notifier.messages;
}

TEST(DomainBindingWindow, StoresTheDomainExactlyAsTyped) {
    TempRunDirectory run;
    bool closed = false;
    const auto messages = Confirm(run.Path(), QStringLiteral(" shop.example:8080 "), &closed);
    EXPECT_EQ(messages, std::vector<std::string>{kBound});
    EXPECT_TRUE(closed);
    // The line holds the blanks as typed; reading drops them as INI reads do.
    const std::string file = test::ReadFile(MainSettingsPath(run.Path()));
    // One blank stands between the equals sign and the domain and one after the port, so trimming
    // before the write would fail here.
    EXPECT_NE(file.find(charset::Gbk("域名") + "= shop.example:8080 "), std::string::npos) << file;
    EXPECT_EQ(ReadSiteDomain(ProfileFile(MainSettingsPath(run.Path()))), "shop.example:8080");
}

TEST(DomainBindingWindow, EmptyConfirmationAsksAgainAndStoresNothing) {
    TempRunDirectory run;
    bool closed = false;
    const auto messages = Confirm(run.Path(), QString(), &closed);
    EXPECT_EQ(messages, std::vector<std::string>{kAskAgain});
    EXPECT_TRUE(closed);
    // Not even an empty settings file may appear, although the window has closed as after a stored
    // domain.
    EXPECT_FALSE(std::filesystem::exists(MainSettingsPath(run.Path())));
}

TEST(DomainBindingWindow, UnwritableSettingsSayTheDomainHoldsForThisRunOnly) {
    TempRunDirectory run;
    // Config.ini cannot be written where a directory stands in its place.
    std::filesystem::create_directory(MainSettingsPath(run.Path()));
    // Confirm is not used here because its window is gone when it returns, and UnstoredDomain has
    // to be asked of the living window.
    RecordingNotifier notifier;
    ScopedNotifier installed(notifier);
    DomainBindingWindow window(run.Path());
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("域名绑定_编辑框"))->insert("shop.example");
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("域名绑定_按钮")),
                      Qt::LeftButton);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{charset::Gbk(kUnstoredDomainMessage)});
    EXPECT_EQ(window.UnstoredDomain(), "shop.example");
    EXPECT_FALSE(window.isVisible());
}

TEST(DomainBindingWindow, ChineseDomainIsStoredAsGbk) {
    TempRunDirectory run;
    bool closed = false;
    Confirm(run.Path(), QStringLiteral("礼品.example"), &closed);
    // Two GBK bytes for each of the two characters, written out so that the check does not rest on
    // the conversion helper. The dot ends the last hex escape.
    EXPECT_EQ(ReadSiteDomain(ProfileFile(MainSettingsPath(run.Path()))),
              "\xC0\xF1\xC6\xB7.example");
}

}  // namespace
}  // namespace tovanu
