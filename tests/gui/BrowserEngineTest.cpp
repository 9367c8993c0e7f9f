/*
 * Checks what callers get when no usable browser library can be loaded: CreatePane still returns a
 * pane, one whose HasEngine is false and whose widget is a label telling the user the cause. The
 * tests move outward from loading, to the label's text, to the pane's calls, to a whole main
 * window built around such a pane. Only the first test calls Load itself; the others go straight
 * to CreatePane, which therefore has to work without a prior Load.
 */
#include "gui/BrowserEngine.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "gui/PlaceholderPane.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using test::TempRunDirectory;

TEST(BrowserEngine, AnythingButOurEngineGivesAPlaceholderPane) {
    TempRunDirectory run;
    test::WriteFile(run.Path() / "junk.dll", std::string(4096, '\x7F'));
    struct Case {
        const char* what;
        fs::path file;
    } cases[] = {
        {"missing", run.Path() / "node.dll"},
        {"junk", run.Path() / "junk.dll"},
        {"a folder", run.Path()},
        {"foreign library", TOVANU_FOREIGN_ENGINE_FILE},
        {"other interface version", TOVANU_OTHER_VERSION_ENGINE_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each row keeps one failed load from influencing the next.
        BrowserEngine engine(c.file);
        EXPECT_FALSE(engine.Load());
        EXPECT_FALSE(engine.Problem().empty());
        // Declared after the engine, so it is destroyed first and deletes its child label while
        // the engine still exists.
        QWidget parent;
        BrowserPane* pane = engine.CreatePane(&parent);
        ASSERT_TRUE(pane);
        EXPECT_FALSE(pane->HasEngine());
        EXPECT_EQ(pane->Widget()->parent(), &parent);
        auto* label = qobject_cast<QLabel*>(pane->Widget());
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->text().contains(QStringLiteral("node.dll 缺失或无法加载")));
    }
}

TEST(BrowserEngine, PlaceholderNamesAnUnwritableDirectoryAsTheCause) {
    TempRunDirectory run;
    // Nothing can be created in a "directory" that is a file.
    test::WriteFile(run.Path() / "not-a-directory", "x");
    BrowserEngine engine(run.Path() / "not-a-directory" / "node.dll");
    QWidget parent;
    auto* label = qobject_cast<QLabel*>(engine.CreatePane(&parent)->Widget());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), PlaceholderPane::UnwritableDirectoryNotice());
    EXPECT_FALSE(label->text().contains(QStringLiteral("删除")));
    // A writable directory leaves no probe file behind.
    BrowserEngine writable(run.Path() / "node.dll");
    writable.CreatePane(&parent);
    // The one entry is the file written above; a probe file left by CreatePane would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(run.Path()), fs::directory_iterator()), 1);
}

TEST(BrowserEngine, PlaceholderPaneAnswersLikeAnEmptyBrowser) {
    BrowserEngine engine("/nonexistent/node.dll");
    QWidget parent;
    BrowserPane* pane = engine.CreatePane(&parent);
    pane->Navigate("http://shop.example");
    EXPECT_EQ(pane->CurrentUrl(), "");
    EXPECT_EQ(pane->CookieText(), "");
    EXPECT_EQ(pane->RunScriptAndWait("1", 10), "");
    // A request from the page completes as failed, later, as a real one would.
    int status = -1;
    pane->PostFromPage("http://shop.example/Login/index.html", {}, "a",
                       [&](int s, std::string) { status = s; });
    // Still -1 here means the callback did not run inside PostFromPage; the wait below then runs
    // the event loop until status becomes 0.
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status == 0; }, 1000));
}

TEST(BrowserEngine, MainWindowWorksWithoutAnEngine) {
    TempRunDirectory run;
    BrowserEngine engine(run.Path() / "node.dll");
    // The lambda holds the engine by reference, so the engine is declared before the window and
    // outlives it.
    MainWindow window(run.Path(), "shop.example",
                      [&](QWidget* parent) { return engine.CreatePane(parent); });
    window.show();
    const auto& c = window.Controls();
    EXPECT_FALSE(c.memberCentre->HasEngine());
    EXPECT_EQ(c.memberCentre->Widget()->objectName(), QStringLiteral("会员中心网页"));
    EXPECT_TRUE(fs::is_directory(run.Path() / "cookie"));
    c.accountBox->setText(QStringLiteral("user"));
    EXPECT_EQ(c.accountBox->text(), QStringLiteral("user"));
}

}  // namespace
}  // namespace tovanu
