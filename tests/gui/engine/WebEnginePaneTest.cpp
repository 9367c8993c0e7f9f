// The real node.dll, loaded as the program loads it, against a local site.
#include <httplib.h>

#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "gui/BrowserEngine.h"
#include "gui/BrowserPane.h"
#include "gui/BrowserStorage.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;

// Upper limit in milliseconds for a wait, not a fixed delay. QTest::qWaitFor keeps the event loop
// running and returns as soon as its condition holds, so a generous limit costs time only when a
// test is failing.
constexpr int kWaitMs = 15000;

// Copies of the request fields the tests compare, since httplib's request is valid only inside its
// handler. A header that was not sent is stored as an empty string, the same as one sent empty.
struct SeenRequest {
    std::string method, path, body, contentType, accept, cookie, language;
};

// A small site on 127.0.0.1 with pages that set cookies, a login that
// records what it got, and a download.
class LocalSite {
public:
    LocalSite() {
        server_.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
            Record(request);
            response.set_header("Set-Cookie", "sid=abc123; Path=/; HttpOnly");
            response.set_header("Set-Cookie", "deep=1; Path=/deep");
            response.set_content(
                "<html><head><meta charset='utf-8'></head><body><p id='x'>"
                "\xE4\xBD\xA0\xE5\xA5\xBD</p><a id='dl' href='/file.xls'>xls</a></body></html>",
                "text/html; charset=utf-8");
        });
        server_.Get("/deep/page", [this](const httplib::Request& request, httplib::Response& r) {
            Record(request);
            r.set_content("<html><body>deep</body></html>", "text/html");
        });
        server_.Get("/plain", [this](const httplib::Request& request, httplib::Response& r) {
            Record(request);
            r.set_content("<html><body>plain</body></html>", "text/html");
        });
        server_.Post("/Login/index.html",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         Record(request);
                         response.set_header("Set-Cookie", "member=m1; Path=/; HttpOnly");
                         response.set_content("{\"status\":\"1\"}", "application/json");
                     });
        server_.Get("/file.xls", [this](const httplib::Request& request, httplib::Response& r) {
            Record(request);
            r.set_header("Content-Disposition", "attachment; filename=orders.xls");
            r.set_content("xls", "application/vnd.ms-excel");
        });
        // One request per connection, so stopping never waits on an idle one.
        server_.set_keep_alive_max_count(1);
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LocalSite() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<SeenRequest> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<SeenRequest> SeenAt(const std::string& path) {
        auto all = Seen();
        std::erase_if(all, [&](const SeenRequest& r) { return r.path != path; });
        return all;
    }

private:
    void Record(const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.method, request.path, request.body,
                         request.get_header_value("Content-Type"),
                         request.get_header_value("Accept"), request.get_header_value("Cookie"),
                         request.get_header_value("Accept-Language")});
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards seen_, which the server threads fill and the test thread reads. Both are destroyed
    // before thread_, which is fine because the destructor body has already joined it.
    std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// One engine for all fixture tests, built at the first call and kept until the program ends. SetUp
// calls Load() on it before each test, so Load() must accept being repeated.
BrowserEngine& Engine() {
    static BrowserEngine engine(TOVANU_ENGINE_FILE);
    return engine;
}

// Splits a cookie text at "; " and sorts the pieces, so comparisons do not depend on cookie order.
// For "b=2; a=1" the first search ends at 3 and gives "b=2"; the next starts at 5, finds no
// separator, and substr cuts its oversized count to the end, giving "a=1". The result is {"a=1",
// "b=2"}; an empty text gives no pieces.
std::vector<std::string> Pieces(const std::string& cookieText) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (!cookieText.empty()) {
        const std::size_t end = cookieText.find("; ", at);
        pieces.push_back(cookieText.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

// Gives each test its own site, storage folder, host widget and pane, while the engine is shared.
// The fixture never deletes pane_ itself: its life is tied to host_, so pane_ must not be used
// once host_ has been reset.
class WebEnginePane : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but TearDown still runs, so TearDown has to cope
    // with a host_ that was never made. Events and both storage folders are set before any
    // navigation, so that the first load is already reported and stored in the right place.
    void SetUp() override {
        ASSERT_TRUE(Engine().Load()) << Engine().Problem();
        // The random number keeps test runs from sharing a folder, and so from seeing each other's
        // cookies.
        storage_ = fs::temp_directory_path() /
                   ("tovanu-engine-" + std::to_string(QRandomGenerator::global()->generate64()));
        fs::create_directories(storage_);
        host_ = std::make_unique<QWidget>();
        host_->resize(800, 600);
        pane_ = Engine().CreatePane(host_.get());
        ASSERT_TRUE(pane_->HasEngine());
        pane_->Widget()->resize(800, 600);
        host_->show();
        BrowserPaneEvents events;
        events.urlLoadBegins = [this](const std::string& url) { begun_.push_back(url); };
        events.loadFinished = [this](const std::string& url, bool ok) {
            finished_.push_back(url + (ok ? "" : " failed"));
        };
        events.downloadRequested = [this](const std::string& url) { downloads_.push_back(url); };
        pane_->SetEvents(std::move(events));
        pane_->SetLocalStorageDirectory(storage_);
        pane_->SetCookieJarDirectory(storage_);
    }
    void TearDown() override {
        // The pane goes first and the event loop runs briefly, so that its closing work can happen
        // before the folder is removed. A test may have reset host_ already; a second reset does
        // nothing. The error code keeps a failed removal from throwing.
        host_.reset();
        QTest::qWait(50);
        std::error_code error;
        fs::remove_all(storage_, error);
    }
    // Navigates and waits for the load to finish.
    void Load(const std::string& url) {
        // finished_ grows over the whole test, so a new entry is recognised by count: after one
        // earlier load, before is 1 and the wait ends at 2. A failed ASSERT leaves this helper
        // only; the calling test goes on.
        const std::size_t before = finished_.size();
        pane_->Navigate(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished_.size() > before; }, kWaitMs));
        ASSERT_EQ(finished_.back(), url);
    }
    // Polls, because a cookie may show up in the pane's text later than the load is reported. The
    // expected pieces must be given in sorted order, such as {"member=m1", "sid=abc123"}.
    bool WaitForCookies(const std::vector<std::string>& expected) {
        return QTest::qWaitFor([&] { return Pieces(pane_->CookieText()) == expected; }, kWaitMs);
    }

    LocalSite site_;
    fs::path storage_;
    std::unique_ptr<QWidget> host_;
    BrowserPane* pane_ = nullptr;
    std::vector<std::string> begun_, finished_, downloads_;
};

// sid is HttpOnly, which hides it from document.cookie, so finding it shows that the text does not
// come from a page script.
TEST_F(WebEnginePane, ReadsHttpOnlyCookiesMatchedByPath) {
    Load(site_.Url("/"));
    EXPECT_EQ(begun_.front(), site_.Url("/"));
    EXPECT_EQ(pane_->CurrentUrl(), site_.Url("/"));
    // deep=1 belongs to /deep only.
    EXPECT_TRUE(WaitForCookies({"sid=abc123"})) << pane_->CookieText();
    Load(site_.Url("/deep/page"));
    // Longer paths first.
    EXPECT_EQ(pane_->CookieText(), "deep=1; sid=abc123");
    // The cookies for another address follow that address, not the page.
    EXPECT_EQ(pane_->CookieTextFor(site_.Url("/other")), "sid=abc123");
    EXPECT_EQ(pane_->CookieTextFor(site_.Url("/deep/x.xls")), "deep=1; sid=abc123");
    EXPECT_EQ(pane_->CookieTextFor("http://elsewhere.example/deep/x.xls"), "");
    // The engine keeps its storage where it was told.
    EXPECT_TRUE(fs::exists(storage_ / "Cookies"));
}

TEST_F(WebEnginePane, RunsScriptsAndReturnsTheOuterHtml) {
    Load(site_.Url("/"));
    const std::string html = pane_->RunScriptAndWait("document.documentElement.outerHTML", kWaitMs);
    // The site sends id='x' in single quotes; the double quotes here come from the engine writing
    // out its parsed document. The UTF-8 text must survive the way back unchanged.
    EXPECT_NE(html.find("<p id=\"x\">\xE4\xBD\xA0\xE5\xA5\xBD</p>"), std::string::npos) << html;
    // Results come back as text, so a number is compared as "3".
    EXPECT_EQ(pane_->RunScriptAndWait("1 + 2", kWaitMs), "3");
    std::string async;
    pane_->RunScript("document.getElementById('x').id", [&](std::string r) { async = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return async == "x"; }, kWaitMs));
    // A script that throws gives an empty string, the same as a script whose result is empty.
    EXPECT_EQ(pane_->RunScriptAndWait("throw new Error('no')", kWaitMs), "");
}

TEST_F(WebEnginePane, PostsFromThePageAndReportsCompletion) {
    Load(site_.Url("/"));
    ASSERT_TRUE(WaitForCookies({"sid=abc123"}));
    // The empty Cookie entry must not blank the cookies the engine sends: the site is expected to
    // receive sid=abc123 below.
    const BrowserHeaders headers{
        {"Accept", "application/json, text/javascript, */*; q=0.01"},
        {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
        {"User-Agent", "Mozilla/5.0 (iPhone)"},
        {"Cookie", ""},
    };
    // Raw UTF-8 bytes and a "%" that starts no valid escape: the body has to arrive byte for byte,
    // without being encoded again.
    const std::string body = "username=\xE4\xB8\xAD&password=p%w";
    // -1 means no answer yet. 0 cannot serve for that, because it is the status of a request that
    // could not be sent.
    int status = -1;
    std::string response;
    pane_->PostFromPage(site_.Url("/Login/index.html"), headers, body,
                        [&](int s, std::string r) { status = s, response = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return status != -1; }, kWaitMs));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(response, "{\"status\":\"1\"}");
    const auto posts = site_.SeenAt("/Login/index.html");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].body, body);
    EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(posts[0].accept, "application/json, text/javascript, */*; q=0.01");
    // The page's cookies go along; the reply's land in the pane's jar.
    EXPECT_EQ(posts[0].cookie, "sid=abc123");
    EXPECT_TRUE(WaitForCookies({"member=m1", "sid=abc123"})) << pane_->CookieText();

    // A request that cannot be sent still completes, with status 0.
    status = -1;
    // status was set back to -1 first; with the 200 of the earlier post still in it, the wait
    // would end at once.
    pane_->PostFromPage("http://127.0.0.1:1/x", {}, "", [&](int s, std::string) { status = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return status != -1; }, kWaitMs));
    EXPECT_EQ(status, 0);
}

// The page logs a line shaped like a completion message while a real post is under way. The
// callback must run exactly once. The doubled backslash leaves \x01 for JavaScript to turn into
// the control character.
TEST_F(WebEnginePane, PageScriptsCannotForgeACompletion) {
    Load(site_.Url("/"));
    int calls = 0;
    pane_->PostFromPage(site_.Url("/Login/index.html"), {}, "a=1",
                        [&](int, std::string) { ++calls; });
    pane_->RunScriptAndWait("console.log('\\x01tovanu-post:guess:1:[200,\"forged\"]')", kWaitMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, kWaitMs));
    // Time for a second, unwanted completion to arrive and be counted.
    QTest::qWait(100);
    EXPECT_EQ(calls, 1);
}

// The click must lead to one download event with the file's full address, while the pane stays on
// its page and no orders.xls appears in the storage folder.
TEST_F(WebEnginePane, ReportsDownloadsWithoutLeavingThePage) {
    Load(site_.Url("/"));
    pane_->RunScriptAndWait("document.getElementById('dl').click()", kWaitMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !downloads_.empty(); }, kWaitMs));
    EXPECT_EQ(downloads_, std::vector<std::string>{site_.Url("/file.xls")});
    EXPECT_EQ(pane_->CurrentUrl(), site_.Url("/"));
    EXPECT_FALSE(fs::exists(storage_ / "orders.xls"));
}

// Checks both sides: the pane's text is empty straight after the call, and the site receives no
// Cookie header on the next request. The second load uses /plain because "/" would set sid again.
TEST_F(WebEnginePane, ClearedCookiesAreNotSentAgain) {
    Load(site_.Url("/"));
    ASSERT_TRUE(WaitForCookies({"sid=abc123"}));
    pane_->ClearCookies();
    EXPECT_EQ(pane_->CookieText(), "");
    Load(site_.Url("/plain"));
    const auto plain = site_.SeenAt("/plain");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].cookie, "");
}

TEST_F(WebEnginePane, CookieJarOutlivesThePane) {
    Load(site_.Url("/"));
    ASSERT_TRUE(WaitForCookies({"sid=abc123"}));
    // Ends the first pane, then lets the event loop run so that the jar can be written before a
    // second pane opens the same folder.
    host_.reset();
    QTest::qWait(200);

    auto host = std::make_unique<QWidget>();
    BrowserPane* again = Engine().CreatePane(host.get());
    // Set before Navigate, since the very first request already has to carry the cookie. /plain
    // sets none itself, so the sid it receives was carried over from the first pane.
    again->SetCookieJarDirectory(storage_);
    bool loaded = false;
    BrowserPaneEvents events;
    events.loadFinished = [&](const std::string&, bool) { loaded = true; };
    again->SetEvents(std::move(events));
    again->Navigate(site_.Url("/plain"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
    EXPECT_EQ(site_.SeenAt("/plain").at(0).cookie, "sid=abc123");
    EXPECT_TRUE(QTest::qWaitFor([&] { return again->CookieText() == "sid=abc123"; }, kWaitMs))
        << again->CookieText();
}

// A regular file stands where the cookie folder belongs: the page still
// loads and keeps its login for the session, and the file is left as it was.
TEST_F(WebEnginePane, FileWhereTheCookieFolderBelongsIsLeftAlone) {
    // Lies inside storage_, so TearDown removes it too.
    const fs::path run = storage_ / "run";
    fs::create_directories(run);
    const std::string junk = "not a folder\n\x01\x02";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the pane is given the folder.
    std::ofstream(run / "cookie", std::ios::binary) << junk;
    auto host = std::make_unique<QWidget>();
    BrowserPane* pane = Engine().CreatePane(host.get());
    std::vector<std::string> finished;
    BrowserPaneEvents events;
    events.loadFinished = [&](const std::string& url, bool ok) {
        finished.push_back(url + (ok ? "" : " failed"));
    };
    pane->SetEvents(std::move(events));
    ApplyBrowserStorage(*pane, run);
    pane->Navigate(site_.Url("/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, kWaitMs));
    EXPECT_EQ(finished, std::vector<std::string>{site_.Url("/")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->CookieText() == "sid=abc123"; }, kWaitMs))
        << pane->CookieText();
    // The pane is closed before the file is read, so a write made on closing would be noticed as
    // well.
    host.reset();
    QTest::qWait(300);  // past the cookie mirror's save delay
    std::ifstream in(run / "cookie", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
    EXPECT_TRUE(fs::is_regular_file(run / "cookie"));
}

// True when at least one character lies in U+4E00 to U+9FFF, the main block of Chinese characters.
// Mixed text passes; an empty text does not.
bool HasChinese(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

TEST_F(WebEnginePane, SpeaksChinese) {
    Load(site_.Url("/"));
    // rfind with position 0 can match only at the start, so this is a prefix test:
    // "zh-CN,zh;q=0.9" gives 0, while "en,zh-CN" gives npos.
    EXPECT_EQ(site_.SeenAt("/").at(0).language.rfind("zh-CN", 0), 0u)
        << site_.SeenAt("/").at(0).language;
    // The page's own actions (its context menu) are in Chinese; "Save page"
    // is not offered.
    const auto actions = pane_->Widget()->findChildren<QAction*>();
    ASSERT_FALSE(actions.empty());
    for (const QAction* action : actions) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_TRUE(HasChinese(action->text()));
    }
    // The engine's error page too.
    pane_->Navigate("http://127.0.0.1:1/");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !finished_.empty() && finished_.back() == "http://127.0.0.1:1/ failed"; },
        kWaitMs));
    QString errorPage;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The failure may be reported before the error page has a body. An empty result, from
            // a missing body or a script that gave nothing, makes the outer wait try again.
            errorPage = QString::fromStdString(
                pane_->RunScriptAndWait("document.body ? document.body.innerText : ''", 2000));
            return !errorPage.isEmpty();
        },
        kWaitMs));
    EXPECT_TRUE(HasChinese(errorPage)) << errorPage.toStdString();
}

TEST_F(WebEnginePane, SavingThePageWritesNothing) {
    Load(site_.Url("/"));
    QAction* savePage = nullptr;
    for (QAction* action : pane_->Widget()->findChildren<QAction*>()) {
        // The save action is recognised by being hidden, not by its text. With several hidden
        // actions the last one would be taken.
        if (!action->isVisible()) savePage = action;
    }
    ASSERT_TRUE(savePage);
    // Counts files and folders at every depth, so an entry added anywhere below storage_ changes
    // the number.
    const auto before = std::distance(fs::recursive_directory_iterator(storage_), {});
    savePage->trigger();
    // A fixed wait, because there is no event to wait for when nothing should happen.
    QTest::qWait(1500);
    EXPECT_TRUE(downloads_.empty());
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(storage_), {}), before);
}

// A site that takes connections and never answers.
class SilentSite {
public:
    // Unlike LocalSite this server has no thread: it accepts connections on the test's own event
    // loop, so it makes progress only while the test waits. listen() without a port picks a free
    // one.
    SilentSite() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so all are taken until
            // nextPendingConnection returns null.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                held_.push_back(socket);
        });
    }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/";
    }
    bool Connected() const { return !held_.empty(); }
    // Drops every connection and stops listening: the load fails.
    void Hang() {
        // Listening stops before the connections are dropped, so a retry by the engine finds
        // nobody to connect to. Closing the server alone would leave the accepted sockets open.
        server_.close();
        for (QTcpSocket* socket : held_)
            socket->abort();
    }

private:
    QTcpServer server_;
    std::vector<QTcpSocket*> held_;  // owned by the server
};

TEST_F(WebEnginePane, ShowsThatAPageLoadsAndThatItFailed) {
    // Found by its object name, so renaming the label in the pane breaks this lookup. isVisible()
    // also needs the host to be shown, which SetUp does.
    auto* notice = pane_->Widget()->findChild<QLabel*>(QStringLiteral("网页状态提示"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible());
    SilentSite silent;
    // Navigate and not Load, because Load would wait for an end that does not come until Hang().
    pane_->Navigate(silent.Url());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return silent.Connected() && notice->isVisible(); }, kWaitMs));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("正在打开网页")))
        << notice->text().toStdString();
    silent.Hang();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return notice->text().contains(QStringLiteral("网页打开失败")); }, kWaitMs))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("127.0.0.1")));
    // A page that loads takes the notice away.
    Load(site_.Url("/"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisible(); }, kWaitMs));
}

// In the simulator mode the engine's own log shows only its fatal lines
// (the simulator's certificate would print errors on every page); without
// the mode the engine's switches stay as the caller gave them. Last in this
// file: the engine reads its switches once.
TEST(WebEngineSwitches, SimulatorRoutingQuietsTheEnginesOwnLog) {
    const QByteArray before = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_FALSE(before.contains("--log-level")) << before.toStdString();
    BrowserEngine routed(TOVANU_ENGINE_FILE);
    routed.SetSimulatorRouting("MAP trade.example:443 127.0.0.1:9", "");
    ASSERT_TRUE(routed.Load()) << routed.Problem();
    const QByteArray after = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Put back before the comparison, so the caller's switches are restored whatever its outcome.
    // With "--no-sandbox --disable-gpu" before, the expected text is that, then the resolver rule
    // in quotes, then --log-level=3.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", before);
    EXPECT_EQ(after, before + " --host-resolver-rules=\"MAP trade.example:443 127.0.0.1:9\"" +
                         " --log-level=3");
}

}  // namespace
}  // namespace tovanu
