// Saving a member-centre download against a local site: the pane's cookies
// for the download address, the proposed name, failures, cancel.
#include "workspace/ui/DownloadSaver.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "FakeBrowserPane.h"
#include "GuiTestSupport.h"
#include "data/Charset.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// A local HTTP server that runs on its own thread for the lifetime of the object, so a test can
// block in Save on the main thread while replies are still produced.
class DownloadSite {
public:
    DownloadSite() {
        server_.Get("/Order/export.xls", [this](const httplib::Request& request,
                                                httplib::Response& response) {
            cookie = request.get_header_value("Cookie");
            // This name differs from the export.xls in the address, so an assertion on the
            // proposed name shows which of the two was used.
            response.set_header("Content-Disposition", "attachment; filename=orders_1.xls");
            response.set_content("sheet\tdata\r\n", "application/vnd.ms-excel");
        });
        server_.Get("/missing.xls", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        // Trickles bytes until the client goes away.
        server_.Get("/slow.xls", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    // A failed write returns false, which ends the chunked reply; the provider
                    // never finishes it otherwise.
                    return sink.write("xxxxxxxxxx", 10);
                });
        });
        server_.set_tcp_nodelay(true);
        // Binding happens before the thread starts, so port_ is already set when Url() is first
        // called.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waiting until the server runs keeps an early destructor from calling stop() before
        // listening has begun, which could leave join() waiting.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~DownloadSite() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Written on a server thread during the export request; tests read it only after Save has
    // returned.
    std::string cookie;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class DownloadSaverTest : public ::testing::Test {
protected:
    // The callback stands in for the save dialog. It reads savePath_ at the time of the call, so a
    // test can change the path between saves, and an empty path means the user cancelled.
    DownloadSaverTest()
        : pane_(&host_),
          saver_(
              pane_,
              [this](const QString& name) {
                  proposed_.push_back(name);
                  return savePath_;
              },
              &host_) {}

    DownloadSite site_;
    test::TempRunDirectory dir_;
    test::RecordingNotifier notes_;
    ScopedNotifier scoped_{notes_};
    // Declared before pane_ and saver_, which both receive its address, so it is built before them
    // and destroyed after them.
    QWidget host_;
    test::FakeBrowserPane pane_;
    QString savePath_;
    std::vector<QString> proposed_;
    DownloadSaver saver_;
};

TEST_F(DownloadSaverTest, SavesWithTheCookiesForTheDownloadAddress) {
    const std::string url = site_.Url("/Order/export.xls");
    pane_.cookiesFor[url] = "PHPSESSID=abc";
    const fs::path target = dir_.Path() / "saved.xls";
    // 26 characters of old text against 12 bytes of new: overwriting without truncation would
    // leave a 14-byte tail and fail the content check.
    test::WriteFile(target, "old content that is longer");
    savePath_ = QString::fromStdString(target.string());
    EXPECT_TRUE(saver_.Save(url));
    EXPECT_EQ(site_.cookie, "PHPSESSID=abc");
    // This server sends Content-Disposition before other header lines, so the
    // name comes from the address.
    EXPECT_EQ(proposed_, std::vector<QString>{QStringLiteral("export.xls")});
    EXPECT_EQ(test::ReadFile(target), "sheet\tdata\r\n");
    EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk("下载完成")});
    // Nothing but the file itself is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

TEST_F(DownloadSaverTest, FailuresWriteNothingAndSaySo) {
    savePath_ = QString::fromStdString((dir_.Path() / "x.xls").string());
    EXPECT_FALSE(saver_.Save(site_.Url("/missing.xls")));
    // No HTTP reply arrives here, so the message checked below has no status suffix, unlike the
    // 404.
    EXPECT_FALSE(saver_.Save("http://127.0.0.1:1/unreachable.xls"));
    EXPECT_TRUE(proposed_.empty());
    ASSERT_EQ(notes_.messages.size(), 2u);
    EXPECT_EQ(notes_.messages[0], Gbk("下载失败，文件没有保存") + " (HTTP 404)");
    EXPECT_EQ(notes_.messages[1], Gbk("下载失败，文件没有保存"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "x.xls"));

    // The dialog cancelled: nothing written, nothing said.
    notes_.messages.clear();
    savePath_.clear();
    EXPECT_FALSE(saver_.Save(site_.Url("/Order/export.xls")));
    // The single entry comes from the cancelled save: the name is asked for only once a download
    // has succeeded, so the two failures added none.
    EXPECT_EQ(proposed_.size(), 1u);
    EXPECT_TRUE(notes_.messages.empty());

    // A place that cannot be written.
    savePath_ = QString::fromStdString((dir_.Path() / "no-such-dir" / "x.xls").string());
    EXPECT_FALSE(saver_.Save(site_.Url("/Order/export.xls")));
    ASSERT_EQ(notes_.messages.size(), 1u);
    EXPECT_EQ(notes_.messages[0],
              Gbk("文件保存失败：") + savePath_.toStdString() + Gbk("（文件夹不存在）"));
}

TEST_F(DownloadSaverTest, ProgressWindowShowsBytesAndCancelWritesNothing) {
    savePath_ = QString::fromStdString((dir_.Path() / "slow.xls").string());
    host_.show();
    QString seen;
    QTimer timer;
    timer.setInterval(50);
    // Save does not return until the download ends, so this timer must be running beforehand; it
    // fires from the event processing inside Save.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = host_.findChild<QProgressDialog*>(QStringLiteral("下载进度"));
        if (!dialog || !dialog->isVisible()) return;
        // At 10 bytes per 20 ms, 1024 bytes take 103 chunks, so the cancel comes after roughly two
        // seconds.
        if (!dialog->labelText().contains(QStringLiteral("KB"))) return;  // wait for 1 KB+
        // The text is copied before cancel(), which can reset the dialog.
        seen = dialog->labelText();
        dialog->cancel();
    });
    timer.start();
    EXPECT_FALSE(saver_.Save(site_.Url("/slow.xls")));
    EXPECT_TRUE(seen.startsWith(QStringLiteral("正在下载文件，已收到 "))) << seen.toStdString();
    // Cancelling during the transfer ends the save before any file name is proposed.
    EXPECT_TRUE(proposed_.empty());
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_FALSE(fs::exists(dir_.Path() / "slow.xls"));
}

}  // namespace
}  // namespace tovanu
