// The pending-order import on the main window against the marketplace
// simulator: the progress panel while it runs, its stop button and the
// counts in the final message.
#include <gtest/gtest.h>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "FakeBrowserPane.h"
#include "GuiTestSupport.h"
#include "app/MainWindowShopView.h"
#include "data/Charset.h"
#include "gui/MainWindow.h"
#include "gui/QtText.h"
#include "http/WinHttpApiRequest.h"
#include "shop/MarketRouting.h"
#include "shop/ShopClient.h"
#include "shop/ui/ImportProgressPanel.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

using charset::Gbk;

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
    void SaveScreenshot(QWidget& panel) {
        QPixmap shot = window.grab();
        QPainter painter(&shot);
        painter.drawPixmap(panel.geometry().topLeft() - window.geometry().topLeft(), panel.grab());
        painter.end();
        const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
        QDir().mkpath(output);
        EXPECT_TRUE(shot.save(output + "/import-progress.png", "PNG"));
    }

    int BoxLines() const {
        return static_cast<int>(window.Controls().addressBox->toPlainText().count('\n'));
    }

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
    std::function<void()> onRequest;
    ShopClient client{cookie, run.Path(), hosts, &view,
                      [this](const std::string& url, const WinHttpApiRequestOptions& options) {
                          ++requests;
                          if (onRequest) onRequest();
                          return WinHttpApiRequest(url, options);
                      }};
};

// Stopped with 停止 during the sixth request, then by closing the panel
// during the third of the next import; a third import runs to the end. Each
// keeps the lines it added, and the panel is hidden before the message.
TEST_F(ImportPanel, StopEndsTheImportAfterTheCurrentRequest) {
    const auto& c = window.Controls();
    struct Run {
        int stopAt;  // the request during which the seller stops, 0: none
        bool byClosing;
        int requests;
        int lines;  // in the box afterwards
        const char* message;
    } runs[] = {
        {6, false, 6, 5, "已停止获取：已取第1页（共2页），新增5单"},
        {3, true, 3, 7, "已停止获取：已取第1页（共2页），新增2单"},
        {0, false, 15, 20, "获取完成：共2页，新增13单"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.message);
        requests = 0;
        notes.messages.clear();
        std::vector<std::string> shown;
        onRequest = [&] {
            ImportProgressPanel* panel = Panel();
            ASSERT_TRUE(panel);
            EXPECT_TRUE(panel->isVisible());
            EXPECT_TRUE(panel->StopButton()->isEnabled());
            EXPECT_FALSE(c.fetchOrdersButton->isEnabled());
            shown.push_back(ToGbk(panel->Label()->text()));
            if (requests != r.stopAt) return;
            if (r.byClosing) {
                panel->close();
                return;
            }
            SaveScreenshot(*panel);
            QTest::mouseClick(panel->StopButton(), Qt::LeftButton);
        };
        bool hiddenAtMessage = false;
        notes.onShow = [&] { hiddenAtMessage = !Panel()->isVisible(); };
        QTest::mouseClick(c.fetchOrdersButton, Qt::LeftButton);
        EXPECT_EQ(notes.messages, std::vector<std::string>{Gbk(r.message)});
        EXPECT_TRUE(hiddenAtMessage);
        EXPECT_EQ(requests, r.requests);
        EXPECT_EQ(BoxLines(), r.lines);
        EXPECT_TRUE(c.fetchOrdersButton->isEnabled());
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0], Gbk("正在获取：第1页　新增0单")) << "before the first reply";
        EXPECT_EQ(shown[1], Gbk("正在获取：第1/2页　新增0单"));
        if (r.stopAt == 6) {
            EXPECT_EQ(shown[5], Gbk("正在获取：第1/2页　新增4单"));
        }
    }
    EXPECT_EQ(sim.Requests().ForPath("/trade/detail/trade_order_detail.htm").size(), 20u)
        << "every order asked for once";
}

}  // namespace
}  // namespace tovanu
