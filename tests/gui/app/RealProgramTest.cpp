// The real executable, copied into a fresh run directory, started against a
// pre-written Config.ini and a local member site, on an X display.
#include <httplib.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <signal.h>
#include <unistd.h>
#include <QSysInfo>
#include <functional>
#include <memory>

#include "WindowWatch.h"
#include "data/Charset.h"
#include "settings/ProfileFile.h"
#include "settings/RememberedLogin.h"
#include "settings/SettingsFiles.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The member site's root, as the member-centre pane opens it.
class MemberSite {
public:
    MemberSite() {
        server_.Get("/", [this](const httplib::Request&, httplib::Response& response) {
            ++visits_;
            // A tall page in one colour with a bar fixed to the top and one to
            // the bottom of the view: where the browser begins and ends on the
            // screen can be told from the colours.
            response.set_content(
                "<html><head><meta charset='utf-8'><title>member</title></head>"
                "<body style='margin:0;background:#20a040;height:3000px'>"
                "<div style='position:fixed;top:0;left:0;right:0;height:6px;background:#2040c0'>"
                "</div><div style='position:fixed;bottom:0;left:0;right:0;height:6px;"
                "background:#c03020'></div>"
                "<h1>\xE4\xBC\x9A\xE5\x91\x98\xE4\xB8\xAD\xE5\xBF\x83</h1></body></html>",
                "text/html; charset=utf-8");
        });
        server_.set_keep_alive_max_count(1);
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~MemberSite() {
        server_.stop();
        thread_.join();
    }
    std::string Domain() const { return "127.0.0.1:" + std::to_string(port_); }
    int Visits() const { return visits_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::atomic<int> visits_{0};
    std::thread thread_;
};

// A fresh run directory holding a copy of the program and a bound domain.
struct RunDirectory {
    explicit RunDirectory(const std::string& domain) {
        path = fs::path(directory.path().toStdString());
        fs::copy_file(TOVANU_APP_FILE, path / "tovanu");
        ProfileFile mainFile(MainSettingsPath(path));
        EXPECT_TRUE(WriteSiteDomain(mainFile, domain));
    }
    QTemporaryDir directory;
    fs::path path;
};

bool HasSeveralColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
        if (colours.size() > 8) return true;
    }
    return false;
}

// The program of `run`, started from elsewhere, watched until its main
// window has settled for `settleMs`, then closed.
bench::WatchOptions WatchProgram(const fs::path& run, int settleMs) {
    bench::WatchOptions options;
    options.program = QString::fromStdString((run / "tovanu").string());
    options.workingDirectory = QDir::tempPath();  // not the run directory
    options.titlePrefix = QStringLiteral("Tovanu--");
    options.settleMs = settleMs;
    options.closeWindow = true;
    return options;
}

bench::WatchResult StartAndClose(const fs::path& run, const QString& screenshot, int settleMs,
                                 const QString& errorOutput = {}) {
    bench::WatchOptions options = WatchProgram(run, settleMs);
    options.screenshot = screenshot;
    options.errorOutput = errorOutput;
    return bench::StartAndWatch(options);
}

TEST(RealProgram, ShowsMainWindowInAFreshRunDirectoryAndEndsWithCodeZero) {
    MemberSite site;
    RunDirectory run(site.Domain());
    fs::create_directories(run.path / "config" / "tmp");
    std::ofstream(run.path / "config" / "tmp" / "left-over.html") << "old";
    ProfileFile loginFile(LoginSettingsPath(run.path));
    StoreRememberedLogin(loginFile, true, "seller01", "secret");

    const QString screenshot = QStringLiteral(TOVANU_TEST_OUTPUT_DIR "/tovanu-mainwindow.png");
    QDir().mkpath(QStringLiteral(TOVANU_TEST_OUTPUT_DIR));
    QFile::remove(screenshot);
    const QString errors = QStringLiteral(TOVANU_TEST_OUTPUT_DIR "/tovanu-stderr.txt");
    // A home directory of its own, to see that nothing lands there.
    QTemporaryDir home;
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qunsetenv(name);
    const auto result = StartAndClose(run.path, screenshot, 4000, errors);
    qputenv("HOME", realHome);

    ASSERT_TRUE(result.shown) << result.error.toStdString();
    EXPECT_EQ(result.title, QStringLiteral("Tovanu--") +
                                QString::fromUtf8(TOVANU_SITE_DISPLAY_NAME) +
                                QStringLiteral(" 当前版本:1.8"));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.screenshotSaved);
    const QImage image(screenshot);
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(HasSeveralColours(image));
    if (const QString copyTo = QStringLiteral(TOVANU_SCREENSHOT_COPY_DIR); !copyTo.isEmpty()) {
        QDir().mkpath(copyTo);
        QFile::remove(copyTo + "/tovanu-mainwindow.png");
        QFile::copy(screenshot, copyTo + "/tovanu-mainwindow.png");
    }

    // The start-up sequence left the run directory ready.
    EXPECT_EQ(ReadFile(run.path / "node.dll"), ReadFile(TOVANU_ENGINE_FILE));
    EXPECT_FALSE(fs::exists(run.path / "data"));
    EXPECT_TRUE(fs::is_directory(run.path / "config" / "tmp"));
    EXPECT_TRUE(fs::is_empty(run.path / "config" / "tmp"));
    EXPECT_TRUE(fs::is_directory(run.path / "cookie"));
    // The member-centre pane opened the site root.
    EXPECT_GE(site.Visits(), 1);
    // The program and its browser engine wrote nothing outside the run
    // directory.
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // A normal start says nothing on the terminal.
    ASSERT_TRUE(fs::exists(errors.toStdString()));
    EXPECT_EQ(ReadFile(errors.toStdString()), "");
}

TEST(RealProgram, DamagedEngineIsRestoredAndMainWindowShows) {
    RunDirectory run("127.0.0.1:9");
    std::ofstream(run.path / "node.dll", std::ios::binary) << std::string(100000, '\x90');
    const auto result = StartAndClose(run.path, {}, 0);
    ASSERT_TRUE(result.shown) << result.error.toStdString();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    // A node.dll that differs from the carried engine is restored.
    EXPECT_EQ(ReadFile(run.path / "node.dll"), ReadFile(TOVANU_ENGINE_FILE));
}

// A second copy started in the same run directory hands over to the first
// and ends; the first goes on.
TEST(RealProgram, SecondCopyInTheSameRunDirectoryEnds) {
    MemberSite site;
    RunDirectory run(site.Domain());
    bench::WatchOptions options = WatchProgram(run.path, 1000);
    bool secondEnded = false;
    int secondCode = -1;
    options.whileShown = [&](quint32) {
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(options.program, {});
        secondEnded = second.waitForFinished(20000);
        secondCode = second.exitCode();
        if (!secondEnded) second.kill();
    };
    const auto result = bench::StartAndWatch(options);
    ASSERT_TRUE(result.shown) << result.error.toStdString();
    EXPECT_TRUE(secondEnded);
    EXPECT_EQ(secondCode, 0);
    // The first copy was still there to be closed.
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
}

// A lock file that no live process holds never stops the program, whatever
// it holds or whoever owns it; a live holder does, and the second start says
// so in its message box ("信息：") and ends with code 1.
TEST(RealProgram, StartsOverAnyLockFileWithoutALiveHolder) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& run, std::vector<std::unique_ptr<QProcess>>& keep)> make;
    };
    const auto lockOf = [](const fs::path& run) { return run / "tovanu.lock"; };
    std::vector<Row> rows = {
        {"empty_file", [&](const fs::path& run, auto&) { std::ofstream(lockOf(run)); }},
        {"garbage",
         [&](const fs::path& run, auto&) {
             std::ofstream(lockOf(run), std::ios::binary) << std::string("\xFF\x00zz", 4);
         }},
        // Another process named tovanu runs under the pid the file names.
        {"pid_of_another_tovanu",
         [&](const fs::path& run, auto& keep) {
             fs::create_directories(run / "other");
             fs::copy_file("/bin/sleep", run / "other" / "tovanu");
             auto& other = keep.emplace_back(std::make_unique<QProcess>());
             other->start(QString::fromStdString((run / "other" / "tovanu").string()),
                          {QStringLiteral("600")});
             ASSERT_TRUE(other->waitForStarted(10000));
             std::ofstream(lockOf(run)) << other->processId() << "\ntovanu\n"
                                        << QSysInfo::machineHostName().toStdString() << "\n";
         }},
        // The program itself, killed (kill -9) while its window was up.
        {"left_by_a_killed_copy",
         [&](const fs::path& run, auto&) {
             bench::WatchOptions options = WatchProgram(run, 0);
             options.closeWindow = false;
             options.whileShown = [&](quint32) {
                 const pid_t pid = std::stoi(ReadFile(lockOf(run)));
                 ASSERT_EQ(::kill(pid, SIGKILL), 0);
             };
             ASSERT_TRUE(bench::StartAndWatch(options).shown);
             ASSERT_TRUE(fs::exists(lockOf(run)));
         }},
    };
    if (geteuid() == 0) {
        rows.push_back({"owned_by_another_user", [&](const fs::path& run, auto&) {
                            std::ofstream(lockOf(run)) << "1\ntovanu\nhost\n";
                            ASSERT_EQ(chown(lockOf(run).c_str(), 65534, 65534), 0);
                        }});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunDirectory run("127.0.0.1:9");
        std::vector<std::unique_ptr<QProcess>> keep;
        row.make(run.path, keep);
        bench::WatchOptions options = WatchProgram(run.path, 0);
        options.timeoutMs = 30000;
        const auto result = bench::StartAndWatch(options);
        EXPECT_TRUE(result.shown) << result.error.toStdString();
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 0);
        for (auto& process : keep) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // A live holder: the start is refused with the message.
    RunDirectory run("127.0.0.1:9");
    QProcess holder;
    holder.start(
        QStringLiteral("flock"),
        {QStringLiteral("-o"), QString::fromStdString(lockOf(run.path).string()),
         QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo locked; exec cat")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    bench::WatchOptions options = WatchProgram(run.path, 0);
    options.titlePrefix = QStringLiteral("信息：");
    options.timeoutMs = 30000;
    const auto refused = bench::StartAndWatch(options);
    holder.kill();
    holder.waitForFinished(5000);
    EXPECT_TRUE(refused.shown) << refused.error.toStdString();
    EXPECT_TRUE(refused.exited);
    EXPECT_EQ(refused.exitCode, 1);
}

// A directory where the lock file belongs: the start is refused with its
// message box ("信息：") and code 1, before anything of the program's own is
// restored or opened.
TEST(RealProgram, LockFileThatIsADirectoryStopsTheStart) {
    RunDirectory run("127.0.0.1:9");
    fs::create_directory(run.path / "tovanu.lock");
    bench::WatchOptions options = WatchProgram(run.path, 0);
    options.titlePrefix = QStringLiteral("信息：");
    options.timeoutMs = 30000;
    const auto refused = bench::StartAndWatch(options);
    EXPECT_TRUE(refused.shown) << refused.error.toStdString();
    EXPECT_TRUE(refused.exited);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(fs::is_directory(run.path / "tovanu.lock"));
    EXPECT_FALSE(fs::exists(run.path / "node.dll"));
    EXPECT_FALSE(fs::exists(run.path / "config" / "journal.db"));
}

// Ends the process it started when the test is done.
class WindowManager {
public:
    WindowManager() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty()) return;
        process_.setProgram(program);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start();
        running_ = process_.waitForStarted(10000) && bench::WaitForWindowManager(10000);
    }
    ~WindowManager() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool Running() const { return running_; }

private:
    QProcess process_;
    bool running_ = false;
};

bool IsColour(QRgb pixel, QRgb colour) {
    return std::abs(qRed(pixel) - qRed(colour)) < 8 &&
           std::abs(qGreen(pixel) - qGreen(colour)) < 8 &&
           std::abs(qBlue(pixel) - qBlue(colour)) < 8;
}

// The first row from `top` down (to `bottom`) in column `x` that has `colour`;
// -1 when none has.
int FirstRowOf(const QImage& image, QRgb colour, int x, int top, int bottom) {
    for (int y = top; y <= bottom && y < image.height(); ++y) {
        if (IsColour(image.pixel(x, y), colour)) return y;
    }
    return -1;
}

// Under a window manager that honours maximising, the window opens maximised
// with the real browser engine, and the member-centre browser reaches the
// window's bottom. Screenshots of both pages go to test-output/.
TEST(RealProgram, OpensMaximisedUnderAWindowManagerWithBothPagesInView) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    WindowManager windowManager;
    if (!windowManager.Running() || xdotool.isEmpty()) {
        GTEST_SKIP() << "needs openbox and xdotool (scripts/deps.sh installs them)";
    }
    MemberSite site;
    RunDirectory run(site.Domain());
    const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(output);
    const QString businessShot = output + "/tovanu-maximised-business.png";
    const QString memberShot = output + "/tovanu-maximised-member-centre.png";
    QFile::remove(businessShot);
    QFile::remove(memberShot);

    bench::WatchOptions options = WatchProgram(run.path, 4000);
    options.screenshot = businessShot;
    QRect memberWindow;
    QImage memberImage;
    options.whileShown = [&](quint32 window) {
        memberWindow = bench::WindowGeometry(window);
        // The second tab, "网页版会员中心", right of the first one.
        QProcess::execute(xdotool, {"mousemove", QString::number(memberWindow.x() + 140),
                                    QString::number(memberWindow.y() + 12), "click", "1"});
        bench::Settle(3000);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            memberImage = screen->grabWindow(0).toImage();
            memberImage.save(memberShot, "PNG");
        }
    };
    const auto result = bench::StartAndWatch(options);
    ASSERT_TRUE(result.shown) << result.error.toStdString();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);

    // Maximised on the 1280x800 screen: the whole width, and the height less
    // the window manager's title bar (not the design size 804x602).
    EXPECT_EQ(result.geometry.width(), 1280);
    EXPECT_GE(result.geometry.height(), 720);
    EXPECT_TRUE(result.screenshotSaved);

    // The browser begins right under the tab bar and ends at the window's
    // bottom: both bars of the page show there.
    ASSERT_FALSE(memberImage.isNull());
    ASSERT_TRUE(memberWindow.isValid());
    const int middle = memberWindow.x() + memberWindow.width() / 2;
    const int topBar = FirstRowOf(memberImage, qRgb(0x20, 0x40, 0xc0), middle, memberWindow.y(),
                                  memberWindow.bottom());
    EXPECT_GT(topBar, memberWindow.y());
    EXPECT_LT(topBar, memberWindow.y() + 40);
    const int bottomBar = FirstRowOf(memberImage, qRgb(0xc0, 0x30, 0x20), middle, memberWindow.y(),
                                     memberWindow.bottom());
    EXPECT_GE(bottomBar, memberWindow.bottom() - 10);
    EXPECT_TRUE(
        IsColour(memberImage.pixel(middle, memberWindow.y() + 200), qRgb(0x20, 0xa0, 0x40)));
}

}  // namespace
}  // namespace tovanu
