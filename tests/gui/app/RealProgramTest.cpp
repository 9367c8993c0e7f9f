// The real executable, copied into a fresh run directory, started against a
// pre-written Config.ini and a local member site, on an X display.
#include <httplib.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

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
            response.set_content(
                "<html><head><meta charset='utf-8'><title>member</title></head><body>"
                "<h1>\xE4\xBC\x9A\xE5\x91\x98\xE4\xB8\xAD\xE5\xBF\x83</h1></body></html>",
                "text/html; charset=utf-8");
        });
        server_.set_keep_alive_max_count(1);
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

bench::WatchResult StartAndClose(const fs::path& run, const QString& screenshot, int settleMs) {
    bench::WatchOptions options;
    options.program = QString::fromStdString((run / "tovanu").string());
    options.workingDirectory = QDir::tempPath();  // not the run directory
    options.titlePrefix = QStringLiteral("Tovanu--");
    options.settleMs = settleMs;
    options.screenshot = screenshot;
    options.closeWindow = true;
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
    const auto result = StartAndClose(run.path, screenshot, 4000);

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
}

TEST(RealProgram, DamagedEngineIsRestoredAndMainWindowShows) {
    RunDirectory run("127.0.0.1:9");
    std::ofstream(run.path / "node.dll", std::ios::binary) << std::string(100000, '\x90');
    const auto result = StartAndClose(run.path, {}, 0);
    ASSERT_TRUE(result.shown) << result.error.toStdString();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    // It differs from the program's own engine, so the start restored it.
    EXPECT_EQ(ReadFile(run.path / "node.dll"), ReadFile(TOVANU_ENGINE_FILE));
}

}  // namespace
}  // namespace tovanu
