// The seller's whole road through the program's own wiring, the real browser
// engine and both simulators: member login, shop login inside the shop
// login window, import of the shop's paid orders, address check, gift
// order, batch shipping and consignment of every order.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "app/ProcessObjects.h"
#include "app/Program.h"
#include "app/SimulatorMode.h"
#include "data/Charset.h"
#include "gui/BrowserEngine.h"
#include "gui/GuiPumpHooks.h"
#include "gui/QtText.h"
#include "gui/StartupSequence.h"
#include "shipping/ui/BatchOrderModel.h"
#include "shipping/ui/BatchShippingWindow.h"
#include "shop/ShopLogin.h"
#include "sim/HoldDeadline.h"
#include "sim/Simulator.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

constexpr int kWaitMs = 30000;

void SaveScreenshot(QWidget* widget, const QString& name) {
    const QString directory = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(directory);
    // From the screen, so the browser's own surface is in the picture too.
    QScreen* screen = widget->screen();
    const QPixmap shot = screen ? screen->grabWindow(widget->winId()) : widget->grab();
    shot.save(directory + "/" + name);
}

bool Contains(const std::vector<std::string>& messages, const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

// Runs `action` on the next modal window once it shows, from the event loop
// the window runs.
void OnModal(std::function<void(QWidget*)> action) {
    test::WhenModalShown(std::move(action));
}

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() : engine_(TOVANU_ENGINE_FILE) {
        sim::SimulatorOptions options;
        options.member.trackingDelay = std::chrono::hours(1);  // issued by the test
        sim_ = std::make_unique<sim::Simulator>(options);
        EXPECT_TRUE(sim_->Start());
        PrepareRunDirectory(run_.Path());
        objects_ = std::make_unique<ProcessObjects>(run_.Path());
        objects_->siteDomain = sim_->MemberDomain();
        std::string error;
        EXPECT_TRUE(ApplySimulatorMode({"127.0.0.1", sim_->MarketPort(), sim_->CaFile()},
                                       objects_->shopClient->Hosts(), engine_, error))
            << error;
        program_ = std::make_unique<Program>(
            *objects_, run_.Path(), [this](QWidget* parent) { return engine_.CreatePane(parent); },
            ProgramHooks{[this](const QString& name) {
                proposedNames_.push_back(name);
                return QString::fromStdString((run_.Path() / "saved.xls").string());
            }});
        program_->Window().resize(1280, 800);
        program_->Window().show();
    }
    ~EndToEnd() override {
        program_.reset();
        objects_.reset();
        QTest::qWait(100);
    }

    const MainWindowControls& C() { return program_->Window().Controls(); }

    // The consignment posts the marketplace received.
    std::size_t ConsignPosts() {
        std::size_t posts = 0;
        for (const auto& request : sim_->Requests().ForPath("/user/consign.htm"))
            posts += request.method == "POST";
        return posts;
    }

    // The member logged in through the window; the shop session as the shop
    // login window leaves it.
    void LogInMemberAndShop() {
        C().accountBox->setText(QStringLiteral("demo"));
        C().passwordBox->setText(QStringLiteral("demo123"));
        test::ClickThroughQueue(C().loginButton);
        ASSERT_EQ(notes_.messages, std::vector<std::string>{Gbk("用户登陆成功")});
        const std::string cookies =
            sim_->Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
        objects_->shopCookie = {cookies, cookies};
        C().shopName->setText(QString::fromUtf8(sim::kDemoSellerName));
    }

    test::TempRunDirectory run_;
    test::RecordingNotifier notes_;
    ScopedNotifier scoped_{notes_};
    GuiPumpHooks pumpHooks_;
    BrowserEngine engine_;
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<ProcessObjects> objects_;
    std::unique_ptr<Program> program_;
    std::vector<QString> proposedNames_;
};

TEST_F(EndToEnd, TheSellersWholeRoad) {
    ASSERT_TRUE(engine_.Load()) << engine_.Problem();

    // Member login.
    C().accountBox->setText(QStringLiteral("demo"));
    C().passwordBox->setText(QStringLiteral("demo123"));
    QTest::mouseClick(C().loginButton, Qt::LeftButton);
    ASSERT_EQ(notes_.messages, std::vector<std::string>{Gbk("用户登陆成功")});
    notes_.messages.clear();

    // The member centre logged itself in: the site root names the member,
    // and its spreadsheet download arrives with the session cookie.
    BrowserPane& centre = *C().memberCentre;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return centre.RunScriptAndWait("document.body ? document.body.innerText : ''", 2000)
                       .find("demo") != std::string::npos;
        },
        kWaitMs))
        << centre.CurrentUrl();
    centre.RunScript("document.getElementById('export').click()", {});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Contains(notes_.messages, Gbk("下载完成")); }, kWaitMs));
    ASSERT_EQ(proposedNames_.size(), 1u);
    EXPECT_TRUE(proposedNames_[0].startsWith(QStringLiteral("orders_")))
        << proposedNames_[0].toStdString();
    EXPECT_EQ(test::ReadFile(run_.Path() / "saved.xls").rfind(Gbk("订单编号\t礼品名称"), 0), 0u);
    notes_.messages.clear();

    // Shop login: the seller fills in the marketplace's login form inside
    // the window's browser.
    bool shopLoggedIn = false;
    OnModal([&](QWidget* modal) {
        auto* pane = modal->findChild<QWidget*>(QStringLiteral("店铺添加web"));
        ASSERT_TRUE(pane);
        BrowserPane* browser = dynamic_cast<BrowserPane*>(pane);
        ASSERT_TRUE(browser);
        const bool formShown = QTest::qWaitFor(
            [&] {
                return browser->RunScriptAndWait(
                           "document.querySelector('input[name=TPL_username]') ? 'yes' : 'no'",
                           2000) == "yes";
            },
            kWaitMs);
        if (formShown) {
            SaveScreenshot(modal, QStringLiteral("e2e-shop-login.png"));
            browser->RunScript(
                std::string("document.querySelector('input[name=TPL_username]').value='") +
                    sim::kDemoSellerName +
                    "';document.querySelector('input[name=TPL_password]').value='" +
                    sim::kDemoSellerPassword + "';document.querySelector('form').submit();",
                {});
            shopLoggedIn = QTest::qWaitFor(
                [&] { return Contains(notes_.messages, Gbk("登陆成功，请关闭对话框")); }, kWaitMs);
        }
        modal->close();
    });
    QTest::mouseClick(C().shopLoginButton, Qt::LeftButton);
    ASSERT_TRUE(shopLoggedIn) << "messages: " << notes_.messages.size();
    EXPECT_EQ(C().shopName->text().toStdString(), sim::kDemoSellerName);
    EXPECT_FALSE(objects_->shopCookie.tradeCookie.empty());
    EXPECT_FALSE(objects_->shopCookie.logisticsCookie.empty());
    notes_.messages.clear();

    // Import the shop's paid orders, check them, order one gift each.
    QTest::mouseClick(C().fetchOrdersButton, Qt::LeftButton);
    const std::vector<sim::MarketOrder> awaiting = sim_->MarketOrders().All();
    ASSERT_FALSE(awaiting.empty());
    for (const auto& order : awaiting) {
        EXPECT_NE(C().addressBox->toPlainText().indexOf(QString::fromStdString(order.orderNumber)),
                  -1)
            << order.orderNumber;
    }
    const std::string imported = std::to_string(awaiting.size());
    EXPECT_EQ(notes_.messages,
              std::vector<std::string>{Gbk("获取完成：共1页，新增" + imported + "单")});
    auto* importPanel = program_->Window().findChild<QWidget*>(QStringLiteral("订单获取进度"));
    ASSERT_TRUE(importPanel) << "the import showed its progress";
    EXPECT_FALSE(importPanel->isVisible());
    notes_.messages.clear();
    QTest::mouseClick(C().checkButton, Qt::LeftButton);
    EXPECT_TRUE(notes_.messages.empty());
    ASSERT_EQ(program_->Workspace().Rows().rowCount(), static_cast<int>(awaiting.size()));
    SaveScreenshot(&program_->Window(), QStringLiteral("e2e-main-window.png"));

    // The order succeeds and the batch-shipping window opens on its own.
    // Once the site has issued the tracking numbers, "最后订单" lists the
    // gift orders and "开始发货" consigns each of them; a second run sends
    // nothing.
    std::size_t postsAfterFirstRun = 0, postsAfterSecondRun = 0;
    bool batchShown = false;
    OnModal([&](QWidget* modal) {
        auto* batch = qobject_cast<BatchShippingWindow*>(modal);
        if (!batch) {
            modal->close();
            return;
        }
        batchShown = true;
        const BatchShippingControls& b = batch->Controls();
        sim_->Member().IssueTrackingNumbers();
        QTest::mouseClick(b.latestButton, Qt::LeftButton);
        EXPECT_EQ(batch->Orders().rowCount(), static_cast<int>(awaiting.size()));
        batch->SetPauseMs(20);
        notes_.messages.clear();
        QTest::mouseClick(b.shipButton, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !batch->ShippingRunning(); }, kWaitMs));
        postsAfterFirstRun = ConsignPosts();
        for (int row = 0; row < batch->Orders().rowCount(); ++row)
            EXPECT_EQ(batch->Orders().CellText(row, BatchOrderModel::kSyncColumn), Gbk("已发货"));
        SaveScreenshot(batch, QStringLiteral("e2e-batch-window.png"));
        QTest::mouseClick(b.shipButton, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !batch->ShippingRunning(); }, kWaitMs));
        postsAfterSecondRun = ConsignPosts();
        const std::string rows = std::to_string(awaiting.size());
        EXPECT_EQ(notes_.messages,
                  (std::vector<std::string>{Gbk("同步完成：已发货" + rows + "，失败0，跳过0"),
                                            Gbk("同步完成：已发货0，失败0，跳过" + rows)}));
        batch->close();
    });
    QTest::mouseClick(C().placeOrderButton, Qt::LeftButton);
    ASSERT_TRUE(batchShown);
    const std::vector<sim::GiftOrder> gifts = sim_->Member().Orders();
    ASSERT_EQ(gifts.size(), awaiting.size());
    EXPECT_EQ(program_->Workspace().Rows().rowCount(), 0);
    EXPECT_EQ(postsAfterFirstRun, awaiting.size());
    EXPECT_EQ(postsAfterSecondRun, postsAfterFirstRun);

    // Each imported order is shipped with its gift order's courier and
    // tracking number.
    for (const sim::GiftOrder& gift : gifts) {
        const auto order = sim_->MarketOrders().Find(gift.recZipcode);
        ASSERT_TRUE(order) << gift.recZipcode;
        EXPECT_EQ(order->state, sim::MarketOrderState::kShipped) << gift.recZipcode;
        EXPECT_EQ(order->mailNo, gift.trackingNumber);
        EXPECT_EQ(order->companyCode, gift.courier);
    }
}

// The shipment journal on the whole road: an import after ordering brings
// back no order that already got its gift, typing those lines in again asks
// before paying twice, and after a restart the shipped rows still read
// shipped and are not sent again.
TEST_F(EndToEnd, NoSecondGiftForOneOrderAndResultsSurviveARestart) {
    ASSERT_TRUE(program_->Journal()) << "the journal opened";
    LogInMemberAndShop();
    if (HasFatalFailure()) return;
    const std::size_t awaiting = sim_->MarketOrders().All().size();
    const std::string count = std::to_string(awaiting);

    notes_.messages.clear();
    test::ClickThroughQueue(C().fetchOrdersButton);
    ASSERT_EQ(notes_.messages,
              std::vector<std::string>{Gbk("获取完成：共1页，新增" + count + "单")});
    const QString imported = C().addressBox->toPlainText();
    test::ClickThroughQueue(C().checkButton);
    // Ordered; the batch window that opens is closed before any shipping.
    OnModal([](QWidget* modal) { modal->close(); });
    test::ClickThroughQueue(C().placeOrderButton);
    ASSERT_EQ(sim_->Member().Orders().size(), awaiting);

    // The same orders still await shipment, but come back no more.
    notes_.messages.clear();
    test::ClickThroughQueue(C().fetchOrdersButton);
    EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk("获取完成：共1页，新增0单（" + count +
                                                            "单已下过礼品，未重复加入）")});
    EXPECT_TRUE(C().addressBox->toPlainText().isEmpty());
    // Typed in again, they are named before anything is paid; "否" sends nothing.
    C().addressBox->setPlainText(imported);
    test::ClickThroughQueue(C().checkButton);
    notes_.questions.clear();
    notes_.answer = false;
    {
        // Without the question the order goes out and the batch window opens.
        const auto unexpected = test::FailOnModal("an order was placed without the question");
        test::ClickThroughQueue(C().placeOrderButton);
    }
    EXPECT_EQ(sim_->Member().Orders().size(), awaiting) << "nothing paid a second time";
    ASSERT_EQ(notes_.questions.size(), 1u);
    EXPECT_EQ(notes_.questions[0].rfind(Gbk("第 1 行的订单 "), 0), 0u) << notes_.questions[0];
    EXPECT_NE(notes_.questions[0].find(Gbk("下过礼品")), std::string::npos);
    EXPECT_EQ(sim_->Member().Orders().size(), awaiting);

    // Shipping from the batch window, then a restart: the rows read shipped
    // and a new run posts nothing.
    sim_->Member().IssueTrackingNumbers();
    const auto shipInBatchWindow = [&](std::vector<std::string>* shown) {
        OnModal([&, shown](QWidget* modal) {
            auto* batch = qobject_cast<BatchShippingWindow*>(modal);
            if (batch) {
                test::ClickThroughQueue(batch->Controls().latestButton);
                for (int row = 0; row < batch->Orders().rowCount(); ++row)
                    shown->push_back(batch->Orders().CellText(row, BatchOrderModel::kSyncColumn));
                batch->SetPauseMs(1);
                test::ClickThroughQueue(batch->Controls().shipButton);
            }
            modal->close();
        });
        test::ClickThroughQueue(C().batchShippingButton);
    };
    std::vector<std::string> before;
    shipInBatchWindow(&before);
    EXPECT_EQ(before, std::vector<std::string>(awaiting, Gbk("待同步")));
    EXPECT_EQ(ConsignPosts(), awaiting);

    const std::string shopName = sim::kDemoSellerName;
    program_.reset();
    program_ = std::make_unique<Program>(
        *objects_, run_.Path(), [this](QWidget* parent) { return engine_.CreatePane(parent); });
    program_->Window().show();
    C().shopName->setText(QString::fromUtf8(shopName));
    std::vector<std::string> after;
    shipInBatchWindow(&after);
    EXPECT_EQ(after, std::vector<std::string>(awaiting, Gbk("已发货")));
    EXPECT_EQ(ConsignPosts(), awaiting);
}

// "停止" clicked as a person clicks it, through the window system's queue
// while the marketplace hangs: an import's list query, then a consignment
// loop's form fetch. Each ends at once with its counts; the simulator saw
// the connection closed before its reply and no request after it.
TEST_F(EndToEnd, StopClickedWhileTheMarketplaceHangsEndsTheWorkAtOnce) {
    LogInMemberAndShop();
    if (HasFatalFailure()) return;
    const auto lastClosedBeforeReply = [&](const std::string& path) {
        return QTest::qWaitFor(
            [&] {
                const auto requests = sim_->Requests().ForPath(path);
                return !requests.empty() && requests.back().closedBeforeReply;
            },
            kWaitMs);
    };
    const auto hang = [&](bool on) {
        sim::MarketFaults faults;
        faults.hangReplies = on;
        sim_->Market().SetFaults(faults);
    };
    // Each outcome must come while the marketplace still hangs: two seconds
    // after the click it answers again.
    sim::HoldDeadline importDeadline([&] { hang(false); });
    sim::HoldDeadline loopDeadline([&] { hang(false); });
    // Clicks "停止" once `ready` holds, from the event loop the wait runs.
    const auto stopWhen = [](std::function<bool()> ready, std::function<QWidget*()> stop,
                             sim::HoldDeadline& deadline) {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, ready, stop, &deadline] {
            if (!ready()) return;
            timer->stop();
            timer->deleteLater();
            test::QueueClick(stop());
            deadline.Arm();
        });
        timer->start();
    };
    const auto cameWhileHung = [&](sim::HoldDeadline& deadline) {
        deadline.Disarm();
        return deadline.Armed() && !deadline.Released() && sim_->Market().Faults().hangReplies;
    };

    // The import: its list query hangs.
    hang(true);
    notes_.messages.clear();
    stopWhen(
        [&] { return sim_->Requests().ForPath("/trade/itemlist/asyncSold.htm").size() == 1; },
        [&] {
            return program_->Window().findChild<QWidget*>(QStringLiteral("订单获取_停止_按扭"));
        },
        importDeadline);
    test::ClickThroughQueue(C().fetchOrdersButton);
    ASSERT_TRUE(cameWhileHung(importDeadline))
        << "the import ended only once the marketplace answered again";
    EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk("已停止获取：新增0单")});
    EXPECT_TRUE(lastClosedBeforeReply("/trade/itemlist/asyncSold.htm"));
    EXPECT_TRUE(sim_->Requests().ForPath("/trade/detail/trade_order_detail.htm").empty());
    SaveScreenshot(&program_->Window(), QStringLiteral("e2e-import-stopped.png"));

    // Gift orders with tracking numbers for the loop.
    hang(false);
    notes_.messages.clear();
    test::ClickThroughQueue(C().fetchOrdersButton);
    const std::size_t awaiting = sim_->MarketOrders().All().size();
    ASSERT_EQ(notes_.messages, std::vector<std::string>{
                                   Gbk("获取完成：共1页，新增" + std::to_string(awaiting) + "单")});
    test::ClickThroughQueue(C().checkButton);
    OnModal([](QWidget* modal) { modal->close(); });
    test::ClickThroughQueue(C().placeOrderButton);
    ASSERT_EQ(sim_->Member().Orders().size(), awaiting);
    sim_->Member().IssueTrackingNumbers();

    // The consignment loop: the first form fetch hangs.
    bool loopCameWhileHung = false;
    std::vector<std::string> rows;
    std::vector<std::string> messages;
    OnModal([&](QWidget* modal) {
        auto* batch = qobject_cast<BatchShippingWindow*>(modal);
        if (batch) {
            test::ClickThroughQueue(batch->Controls().latestButton);
            batch->SetPauseMs(1);
            hang(true);
            notes_.messages.clear();
            stopWhen([&] { return !sim_->Requests().ForPath("/user/consign.htm").empty(); },
                     [batch] { return batch->Controls().stopButton; }, loopDeadline);
            test::ClickThroughQueue(batch->Controls().shipButton);
            loopCameWhileHung = cameWhileHung(loopDeadline);
            messages = notes_.messages;
            for (int row = 0; row < batch->Orders().rowCount(); ++row)
                rows.push_back(batch->Orders().CellText(row, BatchOrderModel::kSyncColumn));
            SaveScreenshot(batch, QStringLiteral("e2e-batch-stopped.png"));
        }
        modal->close();
    });
    test::ClickThroughQueue(C().batchShippingButton);
    ASSERT_TRUE(loopCameWhileHung) << "the loop ended only once the marketplace answered again";
    const std::string count = std::to_string(awaiting);
    EXPECT_EQ(messages,
              std::vector<std::string>{Gbk("已停止发货：已发货0，失败0，跳过0，未处理" + count)});
    EXPECT_EQ(rows, std::vector<std::string>(awaiting, Gbk("待同步")));
    EXPECT_EQ(sim_->Requests().ForPath("/user/consign.htm").size(), 1u);
    EXPECT_TRUE(lastClosedBeforeReply("/user/consign.htm"));
    EXPECT_TRUE(sim_->Market().Consignments().empty());
    hang(false);
}

}  // namespace
}  // namespace tovanu
