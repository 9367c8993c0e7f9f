// The pending-order import on the main window against the marketplace
// simulator, with the program's pump hooks: the progress panel while it
// runs, its stop button and close box clicked through the window system's
// queue while a request hangs, the no-reply notice and the counts in the
// final message.
#include <gtest/gtest.h>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>

#include "FakeBrowserPane.h"
#include "GuiTestSupport.h"
#include "app/MainWindowShopView.h"
#include "data/Charset.h"
#include "gui/GuiPumpHooks.h"
#include "gui/MainWindow.h"
#include "gui/QtText.h"
#include "http/WinHttpApiRequest.h"
#include "shop/MarketRouting.h"
#include "shop/ShopClient.h"
#include "shop/ui/ImportProgressPanel.h"
#include "sim/HoldDeadline.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

using charset::Gbk;
using charset::GbkToUtf8;

// The main window with its shop view and a shop client logged in to the
// simulator's marketplace, which holds 20 orders (two pages). `onRequest`
// runs inside each marketplace request, as the seller's clicks would.
class ImportPanel : public ::testing::Test {
protected:
    static sim::SimulatorOptions Options() {
        sim::SimulatorOptions options;
        options.seed.marketOrders.clear();
        return options;
    }

    void SetUp() override {
        ASSERT_TRUE(started);
        ASSERT_TRUE(RouteMarketTo(hosts, "127.0.0.1", sim.MarketPort(), sim.CaFile()));
        cookie.tradeCookie = sim.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
        for (int i = 0; i < 20; ++i) {
            sim.MarketOrders().Add({std::to_string(3561201900000000001LL + i), "李四",
                                    "1391000000" + std::to_string(i % 10), "浙江省", "杭州市",
                                    "西湖区", "文三路" + std::to_string(i) + "号", "310000"});
        }
        window.Handlers().fetchOrders = [this] { client.StartImport(); };
        window.show();
    }

    void TearDown() override { EndMarketRouting(); }

    ImportProgressPanel* Panel() {
        return window.findChild<ImportProgressPanel*>(QStringLiteral("订单获取进度"));
    }

    // The main window with the panel where it stands over it.
    void SaveScreenshot(QWidget& panel, const char* name) {
        QPixmap shot = window.grab();
        QPainter painter(&shot);
        painter.drawPixmap(panel.geometry().topLeft() - window.geometry().topLeft(), panel.grab());
        painter.end();
        Save(shot, name);
    }

    // The main window with the final message over it, as its box shows it.
    void SaveStoppedScreenshot() {
        QPixmap shot = window.grab();
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："),
                        FromGbk(notes.messages.back()), QMessageBox::Ok);
        box.adjustSize();
        QPainter painter(&shot);
        painter.drawPixmap((shot.width() - box.width()) / 2, (shot.height() - box.height()) / 2,
                           box.grab());
        painter.end();
        Save(shot, "import-stopped.png");
    }

    static void Save(const QPixmap& shot, const char* name) {
        const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
        QDir().mkpath(output);
        EXPECT_TRUE(shot.save(output + "/" + name, "PNG")) << name;
    }

    // Waits (up to ten seconds) until the simulator has seen the client
    // close the connection of its last request.
    bool AwaitClosedBeforeReply() {
        for (int i = 0; i < 5000; ++i) {
            const auto last = sim.Requests().Last();
            if (last && last->closedBeforeReply) return true;
            QTest::qWait(2);
        }
        return false;
    }

    // The outcome of a stop must come while the simulator still holds the
    // reply: armed at the click, hangDeadline lifts the hang two seconds later.
    bool OutcomeCameWhileTheReplyWasHeld() {
        hangDeadline.Disarm();
        return hangDeadline.Armed() && !hangDeadline.Released() &&
               sim.Market().Faults().hangReplies;
    }

    // The order of the detail page the simulator served before the last one.
    std::string LastDetailBefore() {
        const auto details = sim.Requests().ForPath(kDetailPathName);
        if (details.size() < 2) return {};
        const std::string& target = details[details.size() - 2].target;
        return target.substr(target.find("biz_order_id=") + 13);
    }

    static constexpr const char* kDetailPathName = "/trade/detail/trade_order_detail.htm";

    int BoxLines() const {
        return static_cast<int>(window.Controls().addressBox->toPlainText().count('\n'));
    }

    GuiPumpHooks hooks;
    sim::Simulator sim{Options()};
    bool started = sim.Start();
    test::RecordingNotifier notes;
    ScopedNotifier scoped{notes};
    test::TempRunDirectory run;
    MainWindow window{run.Path(), "shop.example",
                      [](QWidget* parent) { return new test::FakeBrowserPane(parent); }};
    MainWindowShopView view{window.Controls()};
    MarketHosts hosts;
    ShopCookie cookie;
    int requests = 0;
    std::string lastUrl;  // of the request under way
    std::function<void()> onRequest;
    ShopClient client{cookie, run.Path(), hosts, &view,
                      [this](const std::string& url, const WinHttpApiRequestOptions& options) {
                          ++requests;
                          lastUrl = url;
                          if (onRequest) onRequest();
                          return WinHttpApiRequest(url, options);
                      }};
    sim::HoldDeadline hangDeadline{[this] {
        sim::MarketFaults faults = sim.Market().Faults();
        faults.hangReplies = false;
        sim.Market().SetFaults(faults);
    }};
};

constexpr const char* kLetGo = "the import ended only once the simulator let the held reply go";

const std::string kDetailPath = "/trade/detail/trade_order_detail.htm";

// The simulator's requests to `path`.
std::size_t Count(sim::Simulator& sim, const std::string& path) {
    return sim.Requests().ForPath(path).size();
}

// Runs `action` once, from the event loop, as soon as `ready` holds: a
// person acting while the program waits on the network.
void WhenReady(std::function<bool()> ready, std::function<void()> action) {
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, ready = std::move(ready), action = std::move(action)] {
                         if (!ready()) return;
                         timer->stop();
                         timer->deleteLater();
                         action();
                     });
    timer->start();
}

// The marketplace stops answering at the fifth order's detail page. A click
// on "停止" queued while that request hangs ends the import at once with
// the lines so far: the simulator saw the connection closed before its
// reply and no request after it. A click on "检测格式是否正确" queued in the
// same wait does nothing.
TEST_F(ImportPanel, StopClickedWhileARequestHangsEndsTheImportAtOnce) {
    const auto& c = window.Controls();
    int checks = 0;
    window.Handlers().checkAddresses = [&] { ++checks; };
    onRequest = [&] {
        if (requests != 6) return;
        sim::MarketFaults faults;
        faults.hangReplies = true;
        sim.Market().SetFaults(faults);
        WhenReady([&] { return Count(sim, kDetailPath) == 5; },
                  [&] {
                      ImportProgressPanel* panel = Panel();
                      ASSERT_TRUE(panel && panel->isVisible());
                      EXPECT_EQ(ToGbk(panel->Label()->text()),
                                Gbk("正在获取：第1/2页　新增4单（刚加入订单") + LastDetailBefore() +
                                    Gbk("）"));
                      SaveScreenshot(*panel, "import-progress.png");
                      test::QueueClick(c.checkButton);
                      test::QueueClick(panel->StopButton());
                      hangDeadline.Arm();
                  });
    };
    notes.onShow = [&] { SaveStoppedScreenshot(); };
    test::ClickThroughQueue(c.fetchOrdersButton);
    ASSERT_TRUE(OutcomeCameWhileTheReplyWasHeld()) << kLetGo;
    EXPECT_EQ(notes.messages,
              std::vector<std::string>{Gbk("已停止获取：已取第1页（共2页），新增4单")});
    EXPECT_EQ(requests, 6);
    EXPECT_EQ(BoxLines(), 4);
    EXPECT_EQ(checks, 0);
    const auto details = sim.Requests().ForPath(kDetailPath);
    ASSERT_EQ(details.size(), 5u) << "no request after the stop";
    EXPECT_TRUE(AwaitClosedBeforeReply());
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_TRUE(c.fetchOrdersButton->isEnabled());
}

// Through the program's own transport, four detail pages are fetched at
// once; the marketplace holds them all. A click on "停止" queued while the
// four wait cuts every one off within 200 ms: the simulator saw each
// connection closed before its reply, and nothing more was asked for.
TEST_F(ImportPanel, StopClickedWithFourRequestsInFlightCutsThemAll) {
    const auto& c = window.Controls();
    ShopClient direct(cookie, run.Path(), hosts, &view);
    window.Handlers().fetchOrders = [&] { direct.StartImport(); };
    sim::MarketFaults faults;
    for (int i = 0; i < 20; ++i)
        faults.slowDetails[std::to_string(3561201900000000001LL + i)] = std::chrono::seconds(60);
    sim.Market().SetFaults(faults);
    sim::HoldDeadline slowDeadline([this] { sim.Market().SetFaults({}); });
    WhenReady([&] { return Count(sim, kDetailPath) == 4; },
              [&] {
                  ImportProgressPanel* panel = Panel();
                  ASSERT_TRUE(panel && panel->isVisible());
                  test::QueueClick(panel->StopButton());
                  slowDeadline.Arm(std::chrono::milliseconds(200));
              });
    test::ClickThroughQueue(c.fetchOrdersButton);
    slowDeadline.Disarm();
    ASSERT_TRUE(slowDeadline.Armed());
    ASSERT_FALSE(slowDeadline.Released()) << kLetGo;
    EXPECT_EQ(notes.messages,
              std::vector<std::string>{Gbk("已停止获取：已取第1页（共2页），新增0单")});
    EXPECT_EQ(BoxLines(), 0);
    EXPECT_EQ(Count(sim, "/trade/itemlist/asyncSold.htm"), 1u);
    ASSERT_EQ(Count(sim, kDetailPath), 4u) << "no request after the stop";
    bool allClosed = false;
    for (int i = 0; i < 5000 && !allClosed; ++i) {
        const auto details = sim.Requests().ForPath(kDetailPath);
        allClosed = std::all_of(details.begin(), details.end(),
                                [](const auto& request) { return request.closedBeforeReply; });
        if (!allClosed) QTest::qWait(2);
    }
    EXPECT_TRUE(allClosed) << "every request in flight closed before its reply";
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_TRUE(c.fetchOrdersButton->isEnabled());
}

// While the import runs, the panel stands centred on the main window,
// opaque, and its label names the order whose line was added last: at each
// detail request, the order of the detail page the simulator served before.
TEST_F(ImportPanel, PanelStandsCentredAndNamesTheOrderJustAdded) {
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(120, 80, 1000, 640);
    std::vector<std::string> labels;
    std::vector<std::string> expected;
    onRequest = [&] {
        const auto details = sim.Requests().ForPath(kDetailPath);
        if (details.size() < 2 || Panel() == nullptr) return;
        // The request under way is not logged yet: the last logged detail
        // page is the one whose line was added last.
        const std::string& target = details.back().target;
        // The page asked for: those listed so far, and this one when it is a list query.
        const std::size_t page = sim.Requests().ForPath("/trade/itemlist/asyncSold.htm").size() +
                                 (lastUrl.find("asyncSold.htm") != std::string::npos ? 1 : 0);
        expected.push_back(Gbk("正在获取：第") + std::to_string(page) + Gbk("/2页　新增") +
                           std::to_string(details.size()) + Gbk("单（刚加入订单") +
                           target.substr(target.find("biz_order_id=") + 13) + Gbk("）"));
        labels.push_back(ToGbk(Panel()->Label()->text()));
    };
    test::ClickThroughQueue(window.Controls().fetchOrdersButton);
    ASSERT_FALSE(labels.empty());
    ASSERT_EQ(labels.size(), expected.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(GbkToUtf8(labels[i]), GbkToUtf8(expected[i])) << "detail request " << i + 2;
    EXPECT_TRUE(Panel()->autoFillBackground());

    // Where the panel stood with its last text, and again in the next
    // import after the main window moved and shrank.
    const auto expectCentred = [&](const char* when) {
        SCOPED_TRACE(when);
        const QRect panelPlace = Panel()->frameGeometry();
        const QRect over = window.frameGeometry();
        EXPECT_LE(std::abs(panelPlace.center().x() - over.center().x()), 1)
            << panelPlace.x() << " " << over.x();
        EXPECT_LE(std::abs(panelPlace.center().y() - over.center().y()), 1)
            << panelPlace.y() << " " << over.y();
    };
    expectCentred("first import");
    onRequest = nullptr;
    window.setGeometry(300, 200, 900, 560);
    test::ClickThroughQueue(window.Controls().fetchOrdersButton);
    expectCentred("second import");
    EXPECT_EQ(notes.messages.front(), Gbk("获取完成：共2页，新增20单"));
}

// At the main window's design size the panel's label shows its whole line,
// the 19-digit order number just added and the closing "）" included: looked
// at while the marketplace holds the fifth order's detail page, and again
// while it holds the second list page (15 orders a page), each then let go.
// A picture of each goes to test-output/.
TEST_F(ImportPanel, PanelShowsItsWholeLineAtTheDesignSize) {
    window.setWindowState(Qt::WindowNoState);
    window.resize(804, 602);
    struct Seen {
        QString text;
        int textWidth, labelWidth;
        bool withinWindow;
    };
    std::vector<Seen> seen;
    // The requests held: the fifth detail page (the sixth request) and the
    // second list page (the seventeenth), each once the simulator has it.
    const struct {
        int request;
        const char* path;
        std::size_t served;  // requests to `path` the simulator has seen then
        const char* picture;
    } holds[] = {{6, kDetailPathName, 5, "import-progress-whole-1.png"},
                 {17, "/trade/itemlist/asyncSold.htm", 2, "import-progress-whole-2.png"}};
    onRequest = [&] {
        for (const auto& hold : holds) {
            if (requests != hold.request) continue;
            sim::MarketFaults faults;
            faults.hangReplies = true;
            sim.Market().SetFaults(faults);
            WhenReady([&] { return Count(sim, hold.path) == hold.served; },
                      [&] {
                          ImportProgressPanel* panel = Panel();
                          ASSERT_TRUE(panel && panel->isVisible());
                          SaveScreenshot(*panel, hold.picture);
                          const QLabel* label = panel->Label();
                          const QRect over = window.frameGeometry();
                          const QRect place = panel->frameGeometry();
                          seen.push_back(
                              {label->text(), label->fontMetrics().horizontalAdvance(label->text()),
                               label->width(),
                               place.left() >= over.left() && place.right() <= over.right()});
                          sim.Market().SetFaults({});
                      });
        }
    };
    test::ClickThroughQueue(window.Controls().fetchOrdersButton);
    ASSERT_EQ(seen.size(), 2u);
    const struct {
        const char* name;
        QString text;
    } expected[] = {
        {"fifth detail held",
         QStringLiteral("正在获取：第1/2页　新增4单（刚加入订单3561201900000000004）")},
        {"second list page held",
         QStringLiteral("正在获取：第2/2页　新增15单（刚加入订单3561201900000000015）")},
    };
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(seen[i].text.toStdString(), expected[i].text.toStdString());
        EXPECT_LE(seen[i].textWidth, seen[i].labelWidth);
        EXPECT_TRUE(seen[i].withinWindow);
    }
    EXPECT_EQ(notes.messages.front(), Gbk("获取完成：共2页，新增20单"));
}

// A line longer than the panel was made for is shortened in its middle:
// both its ends read, it fits the label, and its tooltip holds it whole.
TEST(ImportProgressPanelText, ALongerLineKeepsBothEnds) {
    QWidget owner;
    owner.resize(804, 602);
    owner.show();
    ImportProgressPanel panel(&owner);
    panel.Begin(QStringLiteral("正在获取：第1页　新增0单"));
    const QString line = QStringLiteral("正在获取：第1/2页　新增4单（刚加入订单") +
                         QString(200, QLatin1Char('8')) + QStringLiteral("）");
    panel.SetText(line);
    const QLabel* label = panel.Label();
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("正在获取：第1/2页")))
        << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("888）"))) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_EQ(label->toolTip().toStdString(), line.toStdString());
    panel.End();
}

// The panel's close box (the window system's close request) during a hung
// list query does the same.
TEST_F(ImportPanel, ClosingThePanelWhileTheListHangsEndsTheImport) {
    sim::MarketFaults faults;
    faults.hangReplies = true;
    sim.Market().SetFaults(faults);
    onRequest = [&] {
        WhenReady([&] { return Count(sim, "/trade/itemlist/asyncSold.htm") == 1; },
                  [&] {
                      test::QueueCloseRequest(Panel());
                      hangDeadline.Arm();
                  });
    };
    test::ClickThroughQueue(window.Controls().fetchOrdersButton);
    ASSERT_TRUE(OutcomeCameWhileTheReplyWasHeld()) << kLetGo;
    EXPECT_EQ(notes.messages, std::vector<std::string>{Gbk("已停止获取：新增0单")});
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(sim.Requests().Count(), 1u);
    EXPECT_TRUE(sim.Requests().Last()->closedBeforeReply || AwaitClosedBeforeReply());
}

// A request that has not answered for five seconds shows on the panel;
// the picture of it goes to test-output/import-waiting.png.
TEST_F(ImportPanel, ARequestSilentForFiveSecondsShowsOnThePanel) {
    std::string notice;
    onRequest = [&] {
        if (requests != 2) return;
        sim::MarketFaults faults;
        faults.hangReplies = true;
        sim.Market().SetFaults(faults);
        WhenReady([&] { return Panel()->Label()->text().contains(QStringLiteral("暂无应答")); },
                  [&] {
                      notice = ToGbk(Panel()->Label()->text());
                      SaveScreenshot(*Panel(), "import-waiting.png");
                      test::QueueClick(Panel()->StopButton());
                      hangDeadline.Arm();
                  });
    };
    test::ClickThroughQueue(window.Controls().fetchOrdersButton);
    ASSERT_TRUE(OutcomeCameWhileTheReplyWasHeld()) << kLetGo;
    EXPECT_EQ(notice, Gbk("淘宝暂无应答，已等待5秒…"));
    EXPECT_EQ(notes.messages,
              std::vector<std::string>{Gbk("已停止获取：已取第1页（共2页），新增0单")});
}

}  // namespace
}  // namespace tovanu
