// The batch-shipping window: opening checks, layout, the time-range rule, the
// query text, filling the list (also from bad replies), the consignment loop
// and the actions around it, copy and delete.
#include "shipping/ui/BatchShippingWindow.h"

#include <gtest/gtest.h>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "GuiTestSupport.h"
#include "SeededGiftOrders.h"
#include "app/AutopilotTimer.h"
#include "autopilot/Autopilot.h"
#include "data/Charset.h"
#include "gui/GuiPumpHooks.h"
#include "gui/MessageBoxNotifier.h"
#include "gui/QtText.h"
#include "journal/ShipmentJournal.h"
#include "shipping/ui/BatchOrderModel.h"
#include "shipping/ui/OpenBatchShipping.h"
#include "shipping/ui/OutcomeFilterBar.h"
#include "shop/MarketRouting.h"
#include "sim/HoldDeadline.h"
#include "sim/Simulator.h"
#include "tests/shipping/XlsxReadBack.h"

namespace tovanu {
namespace {

using charset::Gbk;
using nlohmann::json;
using test::RecordingNotifier;

json Order(const std::string& orderNo, const std::string& status, const std::string& noteNo,
           const std::string& tradeId) {
    return {{"order_no", orderNo},
            {"lipin", "礼品A"},
            {"kuadi", "YTO"},
            {"note_no", noteNo},
            {"rec_zipcode", tradeId},
            {"rec_name", "张三"},
            {"rec_mobile", "13800000000"},
            {"rec_province", "浙江省"},
            {"rec_city", "杭州市"},
            {"rec_district", "西湖区"},
            {"rec_address", "文三路1号"},
            {"order_time", "2024-05-01 08:05:03"},
            {"order_status", status}};
}

// Reply bytes as the member site sends them: JSON with \u escapes.
std::string Reply(const json& list) {
    json reply{{"status", 1}, {"list", list}};
    return reply.dump(-1, ' ', true);
}

// A picture of the window for the test-output directory.
void SaveScreenshot(QWidget& window, const char* name) {
    const QString directory = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(directory);
    EXPECT_TRUE(window.grab().save(directory + "/" + name, "PNG")) << name;
}

std::vector<std::string> Column(const BatchShippingWindow& window, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < window.Orders().rowCount(); ++row)
        cells.push_back(window.Orders().CellText(row, column));
    return cells;
}

// The program's 自动发货 that a window shows: the schedule on the test's
// clock, driven by the program's timer, 1 ms between rows.
struct TestAutopilot {
    TestAutopilot(MemberApi& api, ConsignmentRun::ConsignFunction consign, ShipmentJournal* journal,
                  std::filesystem::path runDirectory, const std::int64_t& now)
        : autopilot(
              Autopilot::Parts{[&now] { return now; },
                               [&api](const std::string& query) { return api.QueryOrders(query); },
                               std::move(consign),
                               journal,
                               std::move(runDirectory),
                               &AutopilotTimer::ForegroundBusy,
                               {}}),
          timer(autopilot) {
        autopilot.SetPauseMs(1);
    }
    Autopilot autopilot;
    AutopilotTimer timer;
};

// A member site in memory: a logged-in member, and a settable reply to every
// order query; the query bodies are kept.
class BatchWindowTest : public ::testing::Test {
protected:
    BatchWindowTest()
        : api_("site.test", [this](const std::string& url, const std::string& body) {
              if (url.ends_with("/Api/userinfo")) {
                  return std::string(
                      R"({"status":1,"info":{"username":"demo","balance":"1","level":"1"}})");
              }
              queries_.push_back(body);
              return reply_;
          }) {
        api_.Login("demo", "demo123");
    }

    std::unique_ptr<BatchShippingWindow> MakeWindow() {
        auto window =
            std::make_unique<BatchShippingWindow>(api_, [this](const ConsignRequest& request) {
                consigned_.push_back(request);
                if (onConsign) onConsign();
                return ConsignOutcome{ConsignState::kShipped, "done-" + request.tradeId};
            });
        window->SetPauseMs(1);
        return window;
    }

    // The query fields after the three signed ones.
    std::string LastQuery() const {
        const std::string& body = queries_.back();
        const auto at = body.find('&', body.find("&time=") + 1);
        return at == std::string::npos ? std::string() : body.substr(at + 1);
    }

    GuiPumpHooks hooks_;
    RecordingNotifier notes_;
    ScopedNotifier scoped_{notes_};
    std::string reply_ = Reply(json::array());
    std::vector<std::string> queries_;
    std::vector<ConsignRequest> consigned_;
    std::function<void()> onConsign;
    MemberApi api_;
};

// "日报" writes today's report so far, named by the day and the minute, to
// today's file (yesterday's is left alone); the first 自动发货 round after
// midnight writes the day's final report over it. The clock is the test's;
// the workbook is read back by openpyxl.
TEST_F(BatchWindowTest, ReportButtonWritesTodaySoFarAndTheFirstRoundAfterMidnightTheFinalOne) {
    const char* zone = std::getenv("TZ");
    const std::optional<std::string> oldZone =
        zone ? std::optional<std::string>(zone) : std::nullopt;
    setenv("TZ", "CST-8", 1);
    tzset();
    test::TempRunDirectory run;
    auto journal = ShipmentJournal::Open(run.Path() / "config" / "journal.db").journal;
    ASSERT_TRUE(journal);
    constexpr std::int64_t kDec17Ten = 1797472800;          // 2026-12-17 10:00:00 in China
    constexpr std::int64_t kDec18 = kDec17Ten + 14 * 3600;  // 2026-12-18 00:00:00
    const auto ship = [&](const std::string& tradeId, std::int64_t at) {
        GiftOrderEntry entry;
        entry.tradeId = tradeId;
        entry.recipient = Gbk("张三,13800138000,浙江省 杭州市 西湖区 文三路1号");
        entry.gift = Gbk("抽纸");
        const auto attempt = journal->BeginPlacement({entry}, at);
        ASSERT_TRUE(attempt && journal->ConfirmPlacement(*attempt));
        const auto post = journal->BeginPost(tradeId, "YTO", "YT" + tradeId, at + 600);
        ASSERT_TRUE(post && journal->EndPost(*post, JournalOutcome::kShipped, "", at + 601));
    };
    ship("3561201987654321001", kDec17Ten);                  // yesterday
    ship("3561201987654321002", kDec18 + 9 * 3600);          // today 09:00
    ship("3561201987654321003", kDec18 + 16 * 3600 + 1500);  // today 16:25, after the click

    std::int64_t now = kDec18 + 16 * 3600 + 20 * 60 + 30;  // 2026-12-18 16:20:30
    const auto shipped = [](const ConsignRequest&) {
        return ConsignOutcome{ConsignState::kShipped, ""};
    };
    TestAutopilot pilot(api_, shipped, journal.get(), run.Path(), now);
    BatchShippingWindow window(api_, shipped, nullptr, journal.get());
    window.AttachAutoShipping(&pilot.autopilot);
    window.SetPauseMs(1);
    window.SetRunDirectory(run.Path());
    window.SetClock([&] { return now; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto& c = window.Controls();
    notes_.messages.clear();  // the empty list's "暂无订单"

    test::ClickThroughQueue(c.reportButton);
    const std::string soFar =
        Gbk("日报已保存（2026-12-18，截至 16:20）：报表/2026-12-18.xlsx（1单）");
    EXPECT_EQ(notes_.messages, std::vector<std::string>{soFar});
    EXPECT_EQ(ToGbk(c.progressLabel->text()), soFar);
    const std::filesystem::path today = run.Path() / "报表" / "2026-12-18.xlsx";
    EXPECT_TRUE(std::filesystem::exists(today));
    EXPECT_FALSE(std::filesystem::exists(run.Path() / "报表" / "2026-12-17.xlsx"));
    const bool readable = tovanu::testing::OpenpyxlAvailable();
    const auto orders = [&] {
        std::vector<std::string> numbers;
        for (const auto& row : tovanu::testing::ReadBack(today))
            numbers.push_back(row[0][1].is_string() ? row[0][1].get<std::string>() : "");
        return numbers;
    };
    if (readable) {
        // The orders, then the day's gift orders below them.
        EXPECT_EQ(orders(), (std::vector<std::string>{"商家订单号", "3561201987654321002", "",
                                                      "礼品订单", "下单结果未知", "金额（元）"}));
    }

    // 自动发货 on; the first round after midnight writes the final report.
    test::ClickThroughQueue(c.autoBox);
    ASSERT_TRUE(window.Schedule().On());
    now = kDec18 + 24 * 3600 + 5 * 60;  // 2026-12-19 00:05:00
    window.CheckSchedule();
    const std::string status = ToGbk(c.autoStatusLabel->text());
    EXPECT_NE(status.find(Gbk("日报已保存：报表/2026-12-18.xlsx（2单）")), std::string::npos)
        << status;
    if (readable) {
        EXPECT_EQ(orders(), (std::vector<std::string>{"商家订单号", "3561201987654321003",
                                                      "3561201987654321002", "", "礼品订单",
                                                      "下单结果未知", "金额（元）"}));
    }
    if (oldZone) {
        setenv("TZ", oldZone->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(BatchWindowTest, OpeningChecksTheShopFirstThenTheMember) {
    MemberApi loggedOut("site.test",
                        [](const std::string&, const std::string&) { return std::string(); });
    OpenBatchShipping({}, loggedOut, {}, nullptr);
    OpenBatchShipping({}, api_, {}, nullptr);
    OpenBatchShipping(QStringLiteral("shop"), loggedOut, {}, nullptr);
    EXPECT_EQ(notes_.messages, (std::vector<std::string>{Gbk("请先登陆店铺。"),
                                                         Gbk("请先登陆店铺。"), Gbk("请先登陆")}));
    EXPECT_TRUE(queries_.empty());

    notes_.messages.clear();
    reply_ = Reply(json::array({Order("G1", "2", "T1", "1001")}));
    QString title;
    bool maximised = false;
    int rows = -1;
    test::WhenModalShown([&](QWidget* modal) {
        title = modal->windowTitle();
        maximised = modal->isMaximized();
        if (auto* window = qobject_cast<BatchShippingWindow*>(modal))
            rows = window->Orders().rowCount();
        modal->close();
    });
    OpenBatchShipping(QStringLiteral("shop"), api_, {}, nullptr);
    EXPECT_EQ(title, QStringLiteral("淘宝批量发货"));
    EXPECT_TRUE(maximised);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(queries_.size(), 1u);
    EXPECT_EQ(LastQuery(), "end=1&type=tb");
    EXPECT_TRUE(notes_.messages.empty());
}

TEST_F(BatchWindowTest, ControlsStandAtTheirDesignPlaces) {
    auto window = MakeWindow();
    struct Place {
        const char* name;
        QRect rect;
        const char* text;
    };
    const Place places[] = {
        {"批量发货_订单查询_分组框", {5, 6, 915, 102}, "已下礼品订单查询"},
        {"外形框_时间选择_背板", {8, 24, 707, 70}, nullptr},
        {"标签4", {8, 8, 72, 24}, "开始时间："},
        {"日期框_开始日期", {80, 9, 120, 24}, nullptr},
        {"图片框_开始日期", {177, 10, 22, 22}, ""},
        {"日期框_开始日期_时钟", {208, 9, 48, 24}, nullptr},
        {"标签_分号1", {254, 8, 10, 24}, "："},
        {"日期框_开始日期_分钟", {269, 8, 48, 24}, nullptr},
        {"标签3", {324, 8, 72, 24}, "结束时间："},
        {"日期框_结束日期", {396, 8, 120, 24}, nullptr},
        {"日期框_结束日期_时钟", {524, 8, 48, 24}, nullptr},
        {"标签_分号2", {572, 7, 10, 24}, "："},
        {"日期框_结束日期_分钟", {585, 7, 48, 24}, nullptr},
        {"标签5", {5, 37, 75, 22}, "订单编号:"},
        {"批量发货_订单号_编辑框", {79, 38, 268, 24}, nullptr},
        {"批量发货_订单查询_按扭", {355, 33, 80, 32}, "查询"},
        {"批量发货_最后订单_按扭", {442, 34, 80, 32}, "最后订单"},
        {"批量发货_开始发货_按扭", {531, 34, 80, 32}, "开始发货"},
        {"图片框_结束日期", {507, 39, 22, 22}, ""},
        {"批量发货_筛选_背板", {6, 110, 914, 26}, nullptr},
        {"批量发货_订单信息_列表框", {6, 138, 914, 286}, nullptr},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        auto* widget = window->findChild<QWidget*>(QString::fromUtf8(place.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), place.rect);
        if (place.text == nullptr) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
        EXPECT_EQ(text, QString::fromUtf8(place.text));
    }
    // Parents: the query controls on the panel, the end picture box and the
    // list on the window.
    const auto& c = window->Controls();
    EXPECT_EQ(c.queryPanel->parentWidget(), c.queryGroup);
    EXPECT_EQ(c.shipButton->parentWidget(), c.queryPanel);
    EXPECT_EQ(c.endCalendarButton->parentWidget(), window.get());
    EXPECT_EQ(c.orderList->parentWidget(), window.get());

    // The picture boxes show a drop-down arrow, no text: drawn pixels darker
    // than the window in a picture of the label's size.
    for (QLabel* box : {c.startCalendarButton, c.endCalendarButton}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_TRUE(box->text().isEmpty());
        const QImage arrow = box->pixmap().toImage();
        ASSERT_FALSE(arrow.isNull());
        EXPECT_EQ(arrow.deviceIndependentSize().toSize(), QSize(22, 22));
        int dark = 0;
        for (int y = 0; y < arrow.height(); ++y)
            for (int x = 0; x < arrow.width(); ++x)
                if (qAlpha(arrow.pixel(x, y)) > 128 && qGray(arrow.pixel(x, y)) < 128) ++dark;
        EXPECT_GE(dark, 6);
    }

    EXPECT_EQ(c.startDate->displayFormat(), QStringLiteral("  yyyy-MM-dd"));
    EXPECT_EQ(c.endHour->displayFormat(), QStringLiteral(" HH"));
    EXPECT_EQ(c.startMinute->displayFormat(), QStringLiteral(" mm"));
    const char* captions[] = {"ID",         "订单编号", "礼品名称", "快递名称", "快递单号",
                              "商家订单号", "收货信息", "下单时间", "订单状态", "发货状态"};
    for (int column = 0; column < 10; ++column) {
        EXPECT_EQ(c.orders->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(captions[column]));
        EXPECT_EQ(c.orderList->header()->sectionSize(column), column == 0 ? 50 : 100);
    }
    EXPECT_EQ(c.menu->objectName(), QStringLiteral("右键菜单"));
    ASSERT_EQ(c.menu->actions().size(), 1);
    EXPECT_EQ(c.menu->actions()[0]->text(), QStringLiteral("从待发货列表中删除选中"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("淘宝批量发货"));

    // A day back from now to now.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(c.startDate->date(), now.addDays(-1).date());
    EXPECT_LE(std::abs(window->EndInstant().secsTo(now)), 120);

    // Size-change rule, and the picture boxes drop the calendars down.
    window->show();
    window->setWindowState(Qt::WindowNoState);
    window->resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(c.queryGroup->width(), 1000);
    EXPECT_EQ(c.orderList->size(), QSize(985, 424));
    EXPECT_EQ(c.filterBar->width(), 985);
    // The sync column takes the room to spare, and no less than its design
    // width when there is none; the other columns keep theirs.
    QHeaderView* header = c.orderList->header();
    EXPECT_EQ(header->sectionSize(9), c.orderList->viewport()->width() - 850);
    EXPECT_EQ(header->sectionSize(8), 100);
    window->resize(930, 453);
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(9), 100);
    window->resize(1000, 600);
    QApplication::processEvents();
    // The progress strip under the list, its stop button at the right edge.
    EXPECT_EQ(c.progressLabel->geometry(), QRect(6, 565, 899, 32));
    EXPECT_EQ(c.stopButton->geometry(), QRect(911, 565, 80, 32));
    EXPECT_EQ(c.stopButton->text(), QStringLiteral("停止"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("批量发货_进度_标签")), c.progressLabel);
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("批量发货_停止_按扭")), c.stopButton);
    QTest::mouseClick(c.startCalendarButton, Qt::LeftButton);
    EXPECT_TRUE(c.startDate->calendarWidget()->isVisible());
    c.startDate->calendarWidget()->window()->close();
    QTest::mouseClick(c.endCalendarButton, Qt::LeftButton);
    EXPECT_TRUE(c.endDate->calendarWidget()->isVisible());
    c.endDate->calendarWidget()->window()->close();
}

// A maximised window's list shows every text whole, at 1366x768 too: the
// columns fit their texts, the short ones give their blank design room
// first, the sync column takes the rest.
TEST_F(BatchWindowTest, MaximisedWindowShowsTheColumnsTextsWhole) {
    reply_ = Reply(
        json::array({Order("3300112233445566778", "2", "YT7000123456789", "3561201987654321001"),
                     Order("3300112233445566779", "1", "", "3561201987654321002")}));
    auto window = MakeWindow();
    const auto& c = window->Controls();
    c.orders->SetOutcome(0, ConsignState::kFailed, Gbk("发货失败：淘宝未接受（运单号不存在）"));
    window->show();
    window->setWindowState(Qt::WindowNoState);

    struct Cell {
        const char* name;
        int column;
        const char* text;
        bool yields;  // may be cut when the room is short
    } cells[] = {
        {"订单编号", 1, "3300112233445566778", false},
        {"快递单号", 4, "YT7000123456789", false},
        {"商家订单号", 5, "3561201987654321001", false},
        {"收货信息", 6, "张三,13800000000,浙江省 杭州市 西湖区 文三路1号", true},
        {"下单时间", 7, "2024-05-01 08:05:03", false},
        {"订单状态", 8, "已出单号", false},
        {"发货状态", 9, "发货失败：淘宝未接受（运单号不存在）", true},
    };
    struct Screen {
        const char* name;
        QSize room;  // of a maximised window
        bool everyTextWhole;
        const char* picture;
    } screens[] = {
        {"1366x768", {1366, 740}, true, "batch-window-maximised.png"},
        {"1920x1080", {1920, 1050}, true, "batch-window-maximised-1920.png"},
    };
    QHeaderView* header = c.orderList->header();
    const int margins =
        2 *
        (c.orderList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, c.orderList) + 1);
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        window->resize(screen.room);
        QApplication::processEvents();
        SaveScreenshot(*window, screen.picture);
        for (const Cell& cell : cells) {
            SCOPED_TRACE(cell.name);
            const int needed =
                c.orderList->fontMetrics().horizontalAdvance(QString::fromUtf8(cell.text));
            if (!cell.yields || screen.everyTextWhole) {
                EXPECT_LE(needed, header->sectionSize(cell.column) - margins);
            } else {
                EXPECT_GT(header->sectionSize(cell.column), 100);
            }
        }
        // Every caption reads whole too.
        int total = 0;
        for (int column = 0; column < BatchOrderModel::kColumnCount; ++column) {
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
            total += header->sectionSize(column);
        }
        EXPECT_EQ(total, c.orderList->viewport()->width());
    }
    // A cut text reads whole in its tooltip.
    EXPECT_EQ(c.orders->data(c.orders->index(0, 6), Qt::ToolTipRole).toString(),
              QStringLiteral("张三,13800000000,浙江省 杭州市 西湖区 文三路1号"));
}

// A cell that changes widens its column to its new text, measured in the
// list's font of the moment: a text seen before in a smaller font is
// measured again.
TEST_F(BatchWindowTest, ChangedCellWidensItsColumnInTheCurrentFont) {
    reply_ = Reply(json::array({Order("3300112233445566778", "2", "YT7000123456789", "1"),
                                Order("3300112233445566779", "1", "", "2")}));
    auto window = MakeWindow();
    const auto& c = window->Controls();
    window->show();
    window->setWindowState(Qt::WindowNoState);
    window->resize(1920, 1050);
    QApplication::processEvents();
    QHeaderView* header = c.orderList->header();
    const int margins =
        2 *
        (c.orderList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, c.orderList) + 1);
    const std::string wide = Gbk("已出单号，等待揽收，等待揽收，等待揽收");
    const auto needed = [&] {
        return c.orderList->fontMetrics().horizontalAdvance(FromGbk(wide)) + margins;
    };
    c.orders->SetCellText(0, 8, Gbk("短"));
    c.orders->SetCellText(0, 8, wide);
    QApplication::processEvents();
    ASSERT_GT(needed(), 100);
    EXPECT_GE(header->sectionSize(8), needed());

    c.orders->SetCellText(0, 8, Gbk("短"));
    QFont larger = c.orderList->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.6);
    c.orderList->setFont(larger);
    QApplication::processEvents();
    ASSERT_LT(header->sectionSize(8), needed());  // no cell holds the wide text now
    c.orders->SetCellText(1, 8, wide);
    QApplication::processEvents();
    EXPECT_GE(header->sectionSize(8), needed());
}

// The sync column's colour follows each row's outcome, beside its text:
// shipped green, failed red, unknown and lapsed login amber, waiting grey.
TEST_F(BatchWindowTest, SyncColumnIsColouredByOutcomeBesideItsText) {
    struct Row {
        const char* name;
        ConsignState state;
        const char* text;
        QColor colour;
    } rows[] = {
        {"shipped", ConsignState::kShipped, "已发货", QColor(0x1B, 0x7F, 0x2A)},
        {"failed", ConsignState::kFailed, "发货失败：淘宝未接受（运单号不存在）",
         QColor(0xC6, 0x28, 0x28)},
        {"unknown", ConsignState::kUnknown, "结果未知，请到淘宝后台核对", QColor(0xB2, 0x6A, 0x00)},
        {"login lapsed", ConsignState::kLoginExpired, "店铺登陆已过期", QColor(0xB2, 0x6A, 0x00)},
        {"not awaiting", ConsignState::kNotAwaiting, "不在待发货（可能已发货）",
         QColor(0x75, 0x75, 0x75)},
    };
    json list = json::array();
    for (int i = 0; i < 6; ++i) {
        list.push_back(Order("330011223344556677" + std::to_string(i), "2",
                             "012345678901" + std::to_string(i),
                             "356120198765432100" + std::to_string(i)));
    }
    reply_ = Reply(list);
    std::size_t next = 0;
    auto window = std::make_unique<BatchShippingWindow>(api_, [&](const ConsignRequest&) {
        const Row& row = rows[next++ % std::size(rows)];
        return ConsignOutcome{row.state, Gbk(row.text)};
    });
    window->SetPauseMs(1);
    const BatchOrderModel& orders = window->Orders();
    EXPECT_EQ(orders.data(orders.index(0, 9), Qt::ForegroundRole).value<QColor>(),
              QColor(0x75, 0x75, 0x75));  // waiting
    // Five rows get the five outcomes; the lapsed login stops the loop, so
    // the fifth and sixth rows stay waiting: the fifth gets its outcome by
    // a second run.
    test::ClickThroughQueue(window->Controls().shipButton);
    test::ClickThroughQueue(window->Controls().shipButton);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const QModelIndex cell = orders.index(static_cast<int>(i), 9);
        EXPECT_EQ(orders.data(cell, Qt::DisplayRole).toString(), QString::fromUtf8(rows[i].text));
        EXPECT_EQ(orders.data(cell, Qt::ForegroundRole).value<QColor>(), rows[i].colour);
    }
}

// The filters above the list hide the other rows in the view only: the
// model keeps them, the loop walks them all, and the counts follow each
// outcome. The filters are clicked through the event queue.
TEST_F(BatchWindowTest, FilterShowsOnlyItsRowsAndTheLoopStillSendsThemAll) {
    json list = json::array();
    for (int i = 1; i <= 5; ++i) {
        list.push_back(Order("330011223344556677" + std::to_string(i), "2",
                             "012345678901" + std::to_string(i),
                             "356120198765432100" + std::to_string(i)));
    }
    reply_ = Reply(list);
    std::map<std::string, ConsignOutcome> outcomes{
        {"3561201987654321001", {ConsignState::kShipped, Gbk("已发货")}},
        {"3561201987654321002",
         {ConsignState::kFailed, Gbk("发货失败：淘宝未接受（运单号不存在）")}},
        {"3561201987654321003", {ConsignState::kUnknown, Gbk("结果未知，请到淘宝后台核对")}},
        {"3561201987654321004", {ConsignState::kShipped, Gbk("已发货")}},
        {"3561201987654321005", {ConsignState::kNotAwaiting, Gbk("不在待发货（可能已发货）")}},
    };
    std::vector<std::string> sent;
    auto window = std::make_unique<BatchShippingWindow>(api_, [&](const ConsignRequest& request) {
        sent.push_back(request.tradeId);
        return outcomes[request.tradeId];
    });
    window->SetPauseMs(1);
    window->show();
    const auto& c = window->Controls();
    auto* counts = window->findChild<QLabel*>(QStringLiteral("批量发货_筛选_计数_标签"));
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->text(),
              QStringLiteral("全部 5　未完成 5　失败 0　结果未知 0　登陆过期 0　已发货 0"));
    const auto button = [&](const char* name) {
        auto* found = window->findChild<QRadioButton*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    const auto shown = [&] {
        std::vector<int> rows;
        for (int row = 0; row < c.orders->rowCount(); ++row)
            if (!c.orderList->isRowHidden(row, {})) rows.push_back(row + 1);
        return rows;
    };

    // "失败" before any post shows nothing; "开始发货" still sends every row.
    test::ClickThroughQueue(button("批量发货_筛选_失败"));
    EXPECT_TRUE(shown().empty());
    test::ClickThroughQueue(c.shipButton);
    EXPECT_EQ(sent, (std::vector<std::string>{"3561201987654321001", "3561201987654321002",
                                              "3561201987654321003", "3561201987654321004",
                                              "3561201987654321005"}));
    // The unknown result is counted as such, as the run's message counts it.
    EXPECT_EQ(counts->text(),
              QStringLiteral("全部 5　未完成 1　失败 1　结果未知 1　登陆过期 0　已发货 2"));
    EXPECT_EQ(c.progressLabel->text(),
              QStringLiteral("同步完成：已发货2，失败1，结果未知1，跳过1"));
    // The label holds the text of six-digit counts whole.
    EXPECT_GE(counts->width(),
              counts->fontMetrics().horizontalAdvance(QStringLiteral(
                  "全部 999999　未完成 999999　失败 999999　结果未知 999999　登陆过期 999999　"
                  "已发货 999999")));

    struct Choice {
        const char* name;
        std::vector<int> rows;  // 1-based, as the ID column shows them
    } choices[] = {
        {"批量发货_筛选_失败", {2}},     {"批量发货_筛选_已发货", {1, 4}},
        {"批量发货_筛选_结果未知", {3}}, {"批量发货_筛选_登陆过期", {}},
        {"批量发货_筛选_未完成", {5}},   {"批量发货_筛选_全部", {1, 2, 3, 4, 5}},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        test::ClickThroughQueue(button(choice.name));
        EXPECT_TRUE(button(choice.name)->isChecked());
        EXPECT_EQ(shown(), choice.rows);
        // The rows themselves stay as they were.
        EXPECT_EQ(c.orders->rowCount(), 5);
        EXPECT_EQ(c.orders->CellText(1, 9), Gbk("发货失败：淘宝未接受（运单号不存在）"));
    }

    // Under "未完成", "重试失败" sends the hidden failed and unknown rows too; the rows
    // shipped now leave the filter.
    test::ClickThroughQueue(button("批量发货_筛选_未完成"));
    outcomes["3561201987654321002"] = {ConsignState::kShipped, Gbk("已发货")};
    outcomes["3561201987654321003"] = {ConsignState::kShipped, Gbk("已发货")};
    sent.clear();
    test::ClickThroughQueue(c.retryButton);
    EXPECT_EQ(sent, (std::vector<std::string>{"3561201987654321002", "3561201987654321003"}));
    EXPECT_EQ(shown(), (std::vector<int>{5}));
    EXPECT_EQ(counts->text(),
              QStringLiteral("全部 5　未完成 1　失败 0　结果未知 0　登陆过期 0　已发货 4"));

    // A new fill keeps the filter and counts the new rows; the last run's
    // progress goes with the rows it was about.
    EXPECT_EQ(c.progressLabel->text(), QStringLiteral("同步完成：已发货2，失败0，跳过0"));
    test::ClickThroughQueue(c.latestButton);
    EXPECT_EQ(c.progressLabel->text(), QString());
    EXPECT_EQ(counts->text(),
              QStringLiteral("全部 5　未完成 5　失败 0　结果未知 0　登陆过期 0　已发货 0"));
    EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3, 4, 5}));
}

void SetPickers(QDateTimeEdit* date, QDateTimeEdit* hour, QDateTimeEdit* minute,
                const QDateTime& value) {
    for (QDateTimeEdit* picker : {date, hour, minute}) {
        const QSignalBlocker blocker(picker);
        picker->setDateTime(value);
    }
}

TEST_F(BatchWindowTest, TimeRangeRuleMovesOnlyTheStart) {
    auto window = MakeWindow();
    const auto& c = window->Controls();
    const QDateTime end(QDate(2024, 3, 31), QTime(10, 20));
    struct Case {
        const char* name;
        QDateTime start;
        QDateTime expected;
    };
    const Case cases[] = {
        {"start after end", end.addSecs(5 * 60), end.addSecs(-3600)},
        {"start equal to end", end, end.addSecs(-3600)},
        {"one minute before end stays", end.addSecs(-60), end.addSecs(-60)},
        {"31 days", end.addDays(-31), end.addDays(-30)},
        {"30 days and one minute", end.addDays(-30).addSecs(-60), end.addDays(-30)},
        {"exactly 30 days stays", end.addDays(-30), end.addDays(-30)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SetPickers(c.endDate, c.endHour, c.endMinute, end);
        SetPickers(c.startDate, c.startHour, c.startMinute, test.start.addDays(-1));
        // The user picks the start's date; the hour and minute are already set.
        c.startDate->setDate(test.start.date());
        EXPECT_EQ(window->StartInstant(), test.expected);
        EXPECT_EQ(c.startHour->dateTime().date(), test.expected.date());
        EXPECT_EQ(c.startMinute->time().minute(), test.expected.time().minute());
        EXPECT_EQ(window->EndInstant(), end);
    }

    // Moving the end before the start pulls the start an hour before it.
    SetPickers(c.startDate, c.startHour, c.startMinute, end);
    SetPickers(c.endDate, c.endHour, c.endMinute, end.addDays(1));
    c.endHour->setTime(QTime(9, 0));
    c.endDate->setDate(end.date());
    EXPECT_EQ(window->EndInstant(), QDateTime(end.date(), QTime(9, 20)));
    EXPECT_EQ(window->StartInstant(), QDateTime(end.date(), QTime(8, 20)));
}

TEST_F(BatchWindowTest, QuerySendsTrimmedNumberAndRangeWithoutLeadingZeros) {
    auto window = MakeWindow();
    const auto& c = window->Controls();
    SetPickers(c.startDate, c.startHour, c.startMinute, QDateTime(QDate(2021, 4, 25), QTime(9, 5)));
    SetPickers(c.endDate, c.endHour, c.endMinute, QDateTime(QDate(2021, 5, 1), QTime(18, 30)));
    c.orderNumberBox->setText(QStringLiteral("  123 \u3000"));
    QTest::mouseClick(c.queryButton, Qt::LeftButton);
    EXPECT_EQ(LastQuery(),
              "searchKey=123&time_str=2021-4-25%209%3A5%3A00&time_end=2021-5-1%2018%3A30%3A00"
              "&type=tb");
    c.orderNumberBox->setText(QStringLiteral("单"));
    window->Query();
    EXPECT_TRUE(LastQuery().starts_with("searchKey=%E5%8D%95&time_str="));
    c.orderNumberBox->clear();
    window->Query();
    EXPECT_TRUE(LastQuery().starts_with("searchKey=&time_str=2021-4-25"));
    QTest::mouseClick(c.latestButton, Qt::LeftButton);
    EXPECT_EQ(LastQuery(), "end=1&type=tb");
}

TEST_F(BatchWindowTest, FillShowsTheTenColumnsAndStatusTexts) {
    json list = json::array({Order("G1", "2", "T1", "1001"), Order("G2", "1", "", "1002"),
                             Order("G3", "0", "", "1003"), Order("G4", "3", "", "1004")});
    list.push_back(Order("G5", "", "T5", "1005"));
    list.back()["order_status"] = 2;  // a number reads like its text
    reply_ = Reply(list);
    auto window = MakeWindow();
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_EQ(Column(*window, 0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Column(*window, 8),
              (std::vector<std::string>{Gbk("已出单号"), Gbk("待出单号"), Gbk("已取消订单"), "",
                                        Gbk("已出单号")}));
    // Without a tracking number a row waits for it, unless the gift order
    // was cancelled.
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("待同步"), Gbk("等待快递单号"), Gbk("待同步"),
                                        Gbk("等待快递单号"), Gbk("待同步")}));
    const auto& orders = window->Orders();
    EXPECT_EQ(orders.CellText(0, 1), "G1");
    EXPECT_EQ(orders.CellText(0, 2), Gbk("礼品A"));
    EXPECT_EQ(orders.CellText(0, 3), "YTO");
    EXPECT_EQ(orders.CellText(0, 4), "T1");
    EXPECT_EQ(orders.CellText(0, 5), "1001");
    EXPECT_EQ(orders.CellText(0, 6), Gbk("张三,13800000000,浙江省 杭州市 西湖区 文三路1号"));
    EXPECT_EQ(orders.CellText(0, 7), "2024-05-01 08:05:03");
    EXPECT_EQ(orders.data(orders.index(0, 6), Qt::DisplayRole).toString(),
              QStringLiteral("张三,13800000000,浙江省 杭州市 西湖区 文三路1号"));
    // A text its column cuts short reads whole in the tooltip.
    EXPECT_EQ(orders.data(orders.index(0, 6), Qt::ToolTipRole).toString(),
              QStringLiteral("张三,13800000000,浙江省 杭州市 西湖区 文三路1号"));
}

TEST_F(BatchWindowTest, BadRepliesShowNoOrdersOrEmptyCells) {
    reply_ = Reply(json::array({Order("G1", "2", "T1", "1001"), Order("G2", "2", "T2", "1002")}));
    auto window = MakeWindow();
    ASSERT_EQ(window->Orders().rowCount(), 2);
    // A reply of the site without a list, and none at all (nothing, or not
    // JSON: the site is down or something else answers).
    const struct {
        std::string reply;
        const char* message;
    } noList[] = {{R"({"status":1})", "暂无订单"},
                  {R"({"status":1,"list":[]})", "暂无订单"},
                  {R"({"status":1,"list":{"0":{}}})", "暂无订单"},
                  {R"({"status":1,"list":"G9"})", "暂无订单"},
                  {R"({"status":1,"list":7})", "暂无订单"},
                  {"not json", "暂无订单（会员站没有回应）"},
                  {"", "暂无订单（会员站没有回应）"},
                  {R"([{"order_no":"G9"}])", "暂无订单（会员站没有回应）"}};
    for (const auto& [reply, message] : noList) {
        SCOPED_TRACE(reply);
        notes_.messages.clear();
        reply_ = reply;
        window->LoadLatestOrders();
        EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk(message)});
        EXPECT_EQ(Column(*window, 1), (std::vector<std::string>{"G1", "G2"}));
    }

    // Elements that are no object, or lack members: empty cells.
    notes_.messages.clear();
    const std::string longText(10000, 'x');
    reply_ = R"({"list":[5,null,{"order_no":12345,"note_no":")" + longText +
             R"(","order_status":null}]})";
    window->LoadLatestOrders();
    EXPECT_TRUE(notes_.messages.empty());
    ASSERT_EQ(window->Orders().rowCount(), 3);
    for (int column = 1; column < 9; ++column) {
        if (column == 6) continue;
        EXPECT_EQ(window->Orders().CellText(0, column), "") << column;
        EXPECT_EQ(window->Orders().CellText(1, column), "") << column;
    }
    EXPECT_EQ(window->Orders().CellText(0, 6), ",,   ");
    EXPECT_EQ(window->Orders().CellText(2, 1), "12345");
    EXPECT_EQ(window->Orders().CellText(2, 4), longText);
    EXPECT_EQ(window->Orders().CellText(2, 8), "");
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("等待快递单号"), Gbk("等待快递单号"), Gbk("待同步")}));
}

TEST_F(BatchWindowTest, LoopConsignsEachWaitingRowWithTrackingNumberOnce) {
    reply_ = Reply(json::array({Order("G1", "2", "T1", "1001"), Order("G2", "1", "", "1002"),
                                Order("G3", "2", "T3", "1003")}));
    auto window = MakeWindow();
    const auto& c = window->Controls();
    QTest::mouseClick(c.shipButton, Qt::LeftButton);
    ASSERT_EQ(consigned_.size(), 2u);
    EXPECT_EQ(consigned_[0].companyCode, "YTO");
    EXPECT_EQ(consigned_[0].mailNo, "T1");
    EXPECT_EQ(consigned_[0].tradeId, "1001");
    EXPECT_EQ(consigned_[1].tradeId, "1003");
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{"done-1001", Gbk("等待快递单号"), "done-1003"}));
    const std::string first = Gbk("同步完成：已发货2，失败0，跳过1（1单还没有快递单号）");
    EXPECT_EQ(notes_.messages, std::vector<std::string>{first});
    EXPECT_EQ(ToGbk(c.progressLabel->text()), first);
    EXPECT_TRUE(c.shipButton->isEnabled());

    // A second run sends nothing; filling anew makes every row wait again.
    QTest::mouseClick(c.shipButton, Qt::LeftButton);
    EXPECT_EQ(consigned_.size(), 2u);
    EXPECT_EQ(notes_.messages,
              (std::vector<std::string>{
                  first, Gbk("同步完成：已发货0，失败0，跳过3（1单还没有快递单号）")}));
    window->LoadLatestOrders();
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("待同步"), Gbk("等待快递单号"), Gbk("待同步")}));

    // No rows at all.
    notes_.messages.clear();
    window->Orders().SetRows({});
    QTest::mouseClick(c.shipButton, Qt::LeftButton);
    EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk("暂无订单需同步")});
    EXPECT_TRUE(c.shipButton->isEnabled());
}

TEST_F(BatchWindowTest, LoopPausesResponsivelyAndLocksWhatWouldChangeItsRows) {
    reply_ = Reply(json::array({Order("G1", "2", "T1", "1001"), Order("G2", "2", "T2", "1002")}));
    auto window = MakeWindow();
    window->SetPauseMs(200);
    const auto& c = window->Controls();
    std::vector<bool> locked;
    int timerRuns = 0;
    int exportAsks = 0;
    window->SetAskExportPath([&](const QString&) {
        ++exportAsks;
        return QString();
    });
    onConsign = [&] {
        locked.push_back(!c.shipButton->isEnabled() && !c.queryButton->isEnabled() &&
                         !c.latestButton->isEnabled() && !c.deleteAction->isEnabled() &&
                         !c.exportButton->isEnabled());
        // Input meanwhile: none of it may change the rows or start the loop
        // again, whether a person's clicks through the window system's queue
        // (handled in the pause that follows) or calls of the window's own.
        if (consigned_.size() == 1) {
            for (QWidget* button : std::initializer_list<QWidget*>{c.shipButton, c.queryButton,
                                                                   c.latestButton, c.exportButton})
                test::QueueClick(button);
        }
        c.orderList->selectAll();
        window->DeleteSelectedRows();
        c.deleteAction->trigger();
        window->LoadLatestOrders();
        window->Query();
        window->StartShipping();
        window->Export();
        QTimer::singleShot(50, [&] { ++timerRuns; });
    };
    const auto queries = queries_.size();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::ClickThroughQueue(c.shipButton);
    EXPECT_EQ(locked, (std::vector<bool>{true, true}));
    EXPECT_EQ(timerRuns, 2);  // events ran during the pauses
    EXPECT_EQ(exportAsks, 0);
    EXPECT_EQ(consigned_.size(), 2u);
    EXPECT_EQ(queries_.size(), queries);
    EXPECT_EQ(Column(*window, 9), (std::vector<std::string>{"done-1001", "done-1002"}));
    EXPECT_TRUE(c.queryButton->isEnabled() && c.latestButton->isEnabled() &&
                c.deleteAction->isEnabled() && c.shipButton->isEnabled() &&
                c.exportButton->isEnabled());
}

// "停止" clicked, through the window system's queue, during the pause after
// the second row: that row keeps its result, the rest stays waiting, and the
// message and the strip give the counts. The row without a tracking number
// reads "等待快递单号" and counts as skipped from the start. (A stop while a
// request hangs: BatchWindowMarket.StopWhileThePostHangsCutsItOffAndReadsUnknown.)
TEST_F(BatchWindowTest, StopButtonDuringThePauseEndsTheLoop) {
    reply_ = Reply(json::array({Order("G1", "2", "T1", "1001"), Order("G2", "1", "", "1002"),
                                Order("G3", "2", "T3", "1003"), Order("G4", "2", "T4", "1004"),
                                Order("G5", "2", "T5", "1005")}));
    auto window = MakeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto& c = window->Controls();
    EXPECT_FALSE(c.stopButton->isEnabled());
    std::vector<std::string> shown;
    onConsign = [&] {
        shown.push_back(ToGbk(c.progressLabel->text()));
        EXPECT_TRUE(c.stopButton->isEnabled());
        if (consigned_.size() < 2) return;
        window->SetPauseMs(10000);  // the click ends the pause
        QTimer::singleShot(20, [&] { test::QueueClick(c.stopButton); });
    };
    test::ClickThroughQueue(c.shipButton);
    EXPECT_EQ(shown, (std::vector<std::string>{Gbk("正在发货：第1/4行　已发货0　失败0　跳过1"),
                                               Gbk("正在发货：第2/4行　已发货1　失败0　跳过1")}));
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{"done-1001", Gbk("等待快递单号"), "done-1003",
                                        Gbk("待同步"), Gbk("待同步")}));
    const std::string stopped =
        Gbk("已停止发货：已发货2，失败0，跳过1（1单还没有快递单号），未处理2");
    EXPECT_EQ(notes_.messages, std::vector<std::string>{stopped});
    EXPECT_EQ(ToGbk(c.progressLabel->text()), stopped);
    EXPECT_FALSE(c.stopButton->isEnabled());
    EXPECT_TRUE(c.shipButton->isEnabled());
    EXPECT_FALSE(window->ShippingRunning());
}

// The window goes away while the loop runs, 开始发货's or a round of 自动发货:
// closed through its close box during the pause, deleted during the pause,
// deleted inside a request. 开始发货's loop ends after the row in hand; the
// rest stays waiting, nothing is said. A round of 自动发货 is the program's:
// it goes on to its end (each order sent once), nothing is asked or said, and
// a window that is still there shows its end.
struct EndOfWindow {
    const char* name;
    bool deleted;        // else closed by the window system's close request
    bool insideRequest;  // else during the pause after the first row
    bool round;          // the loop is a round of 自动发货, else 开始发货's
};

void PrintTo(const EndOfWindow& end, std::ostream* out) {
    *out << end.name;
}

class BatchWindowEnds : public BatchWindowTest,
                        public ::testing::WithParamInterface<EndOfWindow> {};

TEST_P(BatchWindowEnds, LoopEndsAfterTheRowInHand) {
    const EndOfWindow& end = GetParam();
    reply_ = Reply(json::array({Order("G1", "2", "T1", "1001"), Order("G2", "2", "T2", "1002"),
                                Order("G3", "2", "T3", "1003")}));
    std::int64_t now = 1797327000;
    std::optional<TestAutopilot> pilot;
    if (end.round) {
        pilot.emplace(
            api_,
            [this](const ConsignRequest& request) {
                consigned_.push_back(request);
                if (onConsign) onConsign();
                return ConsignOutcome{ConsignState::kShipped, "done-" + request.tradeId};
            },
            nullptr, std::filesystem::path(), now);
    }
    QPointer<BatchShippingWindow> window = MakeWindow().release();
    window->SetPauseMs(10000);  // only the end of the window ends the pause
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    onConsign = [&] {
        if (consigned_.size() != 1) return;
        if (end.insideRequest) {
            delete window.data();
        } else if (end.deleted) {
            QTimer::singleShot(20, [&] { delete window.data(); });
        } else {
            QTimer::singleShot(20, [&] { test::QueueCloseRequest(window.data()); });
        }
    };
    if (end.round) {
        Autopilot& autopilot = pilot->autopilot;
        autopilot.SetPauseMs(300);  // the window goes away in the pause after the first row
        window->AttachAutoShipping(&autopilot);
        window->SetAutoShipping(true);
        now += 600;
        autopilot.Tick();  // the program's timer: the round begins, its rows follow
        ASSERT_TRUE(QTest::qWaitFor([&] { return !autopilot.Schedule().RoundRunning(); }, 10000));
        EXPECT_EQ(consigned_.size(), 3u);
        EXPECT_TRUE(notes_.questions.empty());
        EXPECT_TRUE(notes_.messages.empty());
        EXPECT_TRUE(autopilot.Schedule().On());
        const std::string status = autopilot.StatusText();
        EXPECT_EQ(status.rfind(Gbk("自动发货："), 0), 0u) << status;
        EXPECT_NE(status.find(Gbk(" 已发货3，失败0；下次 ")), std::string::npos) << status;
        if (end.deleted) {
            EXPECT_TRUE(window.isNull());
            return;
        }
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(Column(*window, 9),
                  (std::vector<std::string>{"done-1001", "done-1002", "done-1003"}));
        EXPECT_FALSE(window->isVisible());
        delete window.data();
        return;
    }
    window->StartShipping();
    EXPECT_EQ(consigned_.size(), 1u);
    EXPECT_TRUE(notes_.messages.empty());
    if (end.deleted) {
        EXPECT_TRUE(window.isNull());
        return;
    }
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{"done-1001", Gbk("待同步"), Gbk("待同步")}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ShippingRunning());
    delete window.data();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchWindowEnds,
    ::testing::Values(EndOfWindow{"ClosedDuringThePause", false, false, false},
                      EndOfWindow{"DeletedDuringThePause", true, false, false},
                      EndOfWindow{"DeletedInsideARequest", true, true, false},
                      EndOfWindow{"RoundClosedDuringThePause", false, false, true},
                      EndOfWindow{"RoundDeletedDuringThePause", true, false, true},
                      EndOfWindow{"RoundDeletedInsideARequest", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchWindowTest, DoubleClickCopiesTheCellUnderThePoint) {
    reply_ = Reply(json::array({Order("G1", "2", "T1", "1001"), Order("G2", "1", "", "1002")}));
    auto window = MakeWindow();
    window->show();
    QApplication::processEvents();
    const auto& c = window->Controls();
    const QRect cell = c.orderList->visualRect(c.orders->index(1, 6));
    QTest::mouseDClick(c.orderList->viewport(), Qt::LeftButton, {}, cell.center());
    const QString recipient = QStringLiteral("张三,13800000000,浙江省 杭州市 西湖区 文三路1号");
    EXPECT_EQ(QApplication::clipboard()->text(), recipient);
    ASSERT_EQ(notes_.messages.size(), 1u);
    EXPECT_EQ(notes_.messages[0], Gbk("复制成功") + ToGbk(recipient));

    // Below the last row: an empty text, still announced.
    const QRect last = c.orderList->visualRect(c.orders->index(1, 1));
    QTest::mouseDClick(c.orderList->viewport(), Qt::LeftButton, {},
                       QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    EXPECT_EQ(notes_.messages.back(), Gbk("复制成功"));
}

TEST_F(BatchWindowTest, MenuItemDeletesSelectedRowsAndRenumbers) {
    json list = json::array();
    for (int i = 1; i <= 5; ++i)
        list.push_back(Order("G" + std::to_string(i), "2", "T", std::to_string(i)));
    reply_ = Reply(list);
    auto window = MakeWindow();
    window->show();
    const auto& c = window->Controls();
    // A right click pops up the menu.
    const QPoint at(20, 20);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at,
                                 c.orderList->viewport()->mapToGlobal(at));
    QApplication::sendEvent(c.orderList->viewport(), &rightClick);
    EXPECT_TRUE(c.menu->isVisible());
    c.menu->close();
    auto* selection = c.orderList->selectionModel();
    for (int row : {1, 3})
        selection->select(c.orders->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The menu's item chosen by keyboard, as the seller picks it.
    test::ChooseFromContextMenu(c.orderList->viewport(), at, 0);
    EXPECT_EQ(Column(*window, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Column(*window, 1), (std::vector<std::string>{"G1", "G3", "G5"}));
    // Nothing selected: nothing deleted.
    c.orderList->clearSelection();
    test::ChooseFromContextMenu(c.orderList->viewport(), at, 0);
    EXPECT_EQ(window->Orders().rowCount(), 3);
}

// Rows a filter hides are out of the seller's sight: selecting everything
// and deleting through the menu removes only the rows shown.
TEST_F(BatchWindowTest, DeletingUnderAFilterKeepsTheHiddenRows) {
    reply_ = Reply(json::array({Order("G1", "2", "T1", "1001"), Order("G2", "2", "T2", "1002"),
                                Order("G3", "2", "T3", "1003")}));
    auto window = MakeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto& c = window->Controls();
    // "停止" clicked during the pause after the second row.
    onConsign = [&] {
        if (consigned_.size() != 2) return;
        window->SetPauseMs(10000);  // the click ends the pause
        test::QueueClick(c.stopButton);
    };
    test::ClickThroughQueue(c.shipButton);  // G1 and G2 shipped, G3 still waiting
    ASSERT_EQ(consigned_.size(), 2u);
    test::ClickThroughQueue(c.filterBar->Button(OutcomeFilter::kShipped));
    ASSERT_TRUE(c.orderList->isRowHidden(2, {}));
    test::KeyThroughQueue(c.orderList, Qt::Key_A, Qt::ControlModifier);
    test::ChooseFromContextMenu(c.orderList->viewport(), QPoint(20, 10), 0);
    EXPECT_EQ(Column(*window, 1), std::vector<std::string>{"G3"});
    EXPECT_EQ(Column(*window, 9), std::vector<std::string>{Gbk("待同步")});
}

TEST_F(BatchWindowTest, ExportWritesTheFormatOfTheSuffixAndSaysWhatHappened) {
    test::TempRunDirectory dir;
    const std::string regularFile = (dir.Path() / "file").string();
    test::WriteFile(regularFile, "x");
    reply_ = Reply(
        json::array({Order("3300112233445566778", "2", "0123456789012", "3561201987654321001")}));
    auto window = MakeWindow();
    const auto& c = window->Controls();
    EXPECT_EQ(c.exportButton->text(), QStringLiteral("导出"));
    EXPECT_EQ(c.exportButton->objectName(), QStringLiteral("批量发货_导出_按扭"));
    EXPECT_EQ(c.exportButton->parentWidget(), c.queryGroup);
    EXPECT_GE(c.exportButton->x(), c.queryPanel->geometry().right());

    std::vector<QString> proposed;
    QString answer;
    window->SetAskExportPath([&](const QString& name) {
        proposed.push_back(name);
        return answer;
    });
    // Cancelled: nothing written, nothing said.
    QTest::mouseClick(c.exportButton, Qt::LeftButton);
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^批量发货_\\d{8}_\\d{4}\\.xlsx$"))
                    .match(proposed[0])
                    .hasMatch())
        << proposed[0].toStdString();
    EXPECT_TRUE(notes_.messages.empty());

    const std::string csvLines =
        "ID,订单编号,礼品名称,快递名称,快递单号,商家订单号,收货信息,下单时间,订单状态,发货状态\r\n"
        R"("=""1""","=""3300112233445566778""",礼品A,YTO,"=""0123456789012""",)"
        R"("=""3561201987654321001""","张三,13800000000,浙江省 杭州市 西湖区 文三路1号",)"
        "2024-05-01 08:05:03,已出单号,待同步\r\n";
    struct Case {
        std::string path;
        std::string starts;  // of the file written; empty when it fails
        std::string reason;
    } cases[] = {
        {(dir.Path() / "订单.xlsx").string(), "PK\x03\x04", ""},
        {(dir.Path() / "订单.CSV").string(), "\xEF\xBB\xBF" + csvLines, ""},
        {regularFile + "/x.xlsx", "", Gbk("路径中有一项不是文件夹")},
        {regularFile + "/x.csv", "", Gbk("路径中有一项不是文件夹")},
        {(dir.Path() / (std::string(252, 'n') + ".csv")).string(), "", Gbk("文件名过长")},
        {(dir.Path() / (std::string(251, 'n') + ".xlsx")).string(), "", Gbk("文件名过长")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        notes_.messages.clear();
        answer = QString::fromStdString(each.path);
        QTest::mouseClick(c.exportButton, Qt::LeftButton);
        const std::string gbkPath = ToGbk(answer);
        if (each.starts.empty()) {
            EXPECT_EQ(notes_.messages,
                      std::vector<std::string>{Gbk("导出失败：") + gbkPath + Gbk("（") +
                                               each.reason + Gbk("）")});
        } else {
            EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk("导出完成：") + gbkPath});
            EXPECT_EQ(test::ReadFile(each.path).substr(0, each.starts.size()), each.starts);
        }
    }
    // Only the two exports beside the file: no temporary left behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"file", "订单.CSV", "订单.xlsx"}));

    // An empty list: said, and neither asked nor written.
    notes_.messages.clear();
    proposed.clear();
    window->Orders().SetRows({});
    QTest::mouseClick(c.exportButton, Qt::LeftButton);
    window->ExportTo(QString::fromStdString((dir.Path() / "empty.csv").string()));
    EXPECT_TRUE(proposed.empty());
    EXPECT_EQ(notes_.messages,
              (std::vector<std::string>{Gbk("暂无订单可导出"), Gbk("暂无订单可导出")}));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "empty.csv"));
}

// A failed export as the seller sees it: the program's message box, the
// reason in Chinese. A picture of the box goes to test-output/.
TEST_F(BatchWindowTest, FailedExportSaysWhyInChineseInTheMessageBox) {
    test::TempRunDirectory dir;
    reply_ = Reply(
        json::array({Order("3300112233445566778", "2", "0123456789012", "3561201987654321001")}));
    auto window = MakeWindow();
    const QString path = QString::fromStdString((dir.Path() / "none" / "订单.xlsx").string());
    window->SetAskExportPath([&](const QString&) { return path; });
    MessageBoxNotifier boxes;
    ScopedNotifier shown(boxes);
    QString text;
    test::WhenModalShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        SaveScreenshot(*box, "export-failed.png");
        box->accept();
    });
    test::ClickThroughQueue(window->Controls().exportButton);
    EXPECT_EQ(text, QStringLiteral("导出失败：") + path + QStringLiteral("（文件夹不存在）"));
}

// A cell longer than a sheet cell holds is cut in the workbook, and the
// seller is told how many were; CSV keeps it whole.
TEST_F(BatchWindowTest, ExportSaysHowManyCellsWereCut) {
    test::TempRunDirectory dir;
    json longOrder = Order("3300112233445566778", "2", "0123456789012", "3561201987654321001");
    longOrder["rec_address"] = std::string(40000, 'a');
    longOrder["lipin"] = std::string(33000, 'b');
    reply_ = Reply(json::array(
        {longOrder, Order("3300112233445566779", "2", "0123456789013", "3561201987654321002")}));
    auto window = MakeWindow();
    QString answer;
    window->SetAskExportPath([&](const QString&) { return answer; });
    struct Case {
        const char* name;
        std::string file;
        std::string said;  // after the path
    } cases[] = {
        {"workbook", "cut.xlsx", Gbk("（2个单元格过长，已截断）")},
        {"csv", "whole.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes_.messages.clear();
        answer = QString::fromStdString((dir.Path() / c.file).string());
        QTest::mouseClick(window->Controls().exportButton, Qt::LeftButton);
        EXPECT_EQ(notes_.messages,
                  std::vector<std::string>{Gbk("导出完成：") + ToGbk(answer) + c.said});
    }
    EXPECT_NE(test::ReadFile(dir.Path() / "whole.csv").find(std::string(40000, 'a')),
              std::string::npos);
}

TEST_F(BatchWindowTest, ExportDialogOffersBothFormatsAndTheFilterPicksTheSuffix) {
    const QString xlsx = QStringLiteral("Excel 工作簿(*.xlsx)");
    const QString csv = QStringLiteral("CSV 文件(*.csv)");
    struct Case {
        const char* typed;
        QString filter;
        const char* path;
    } cases[] = {
        {"/d/a", xlsx, "/d/a.xlsx"},       {"/d/a", csv, "/d/a.csv"},
        {"/d/a.CSV", xlsx, "/d/a.CSV"},    {"/d/a.xlsx", csv, "/d/a.xlsx"},
        {"/d/a.txt", csv, "/d/a.txt.csv"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(BatchShippingWindow::ExportPathFor(QString::fromUtf8(each.typed), each.filter),
                  QString::fromUtf8(each.path))
            << each.typed;
    }

    test::TempRunDirectory dir;
    QString title, name;
    QStringList filters, labels, buttons;
    test::WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        title = dialog->windowTitle();
        name = dialog->objectName();
        for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            if (auto* found = dialog->findChild<QLabel*>(QString::fromUtf8(label)))
                labels << found->text();
        }
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            if (button->isVisible()) buttons << button->text();
        }
        SaveScreenshot(*dialog, "export-save-dialog.png");
        filters = dialog->nameFilters();
        dialog->selectNameFilter(csv);
        dialog->selectFile(QString::fromStdString((dir.Path() / "chosen").string()));
        QMetaObject::invokeMethod(dialog, "accept");  // a protected slot
    });
    const QString chosen = AskOrderExportPath(nullptr, QStringLiteral("批量发货.xlsx"));
    EXPECT_EQ(title, QStringLiteral("导出"));
    EXPECT_EQ(name, QStringLiteral("批量发货_导出框"));
    // Qt's own texts in Chinese.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("查找范围："), QStringLiteral("文件名称(&N)："),
                                   QStringLiteral("文件类型：")}));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("保存(&S)"), QStringLiteral("取消")}));
    // The type a folder shows in the dialog's list.
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QString::fromStdString(dir.Path().string()))),
              QStringLiteral("文件夹"));
    EXPECT_EQ(filters, (QStringList{xlsx, csv}));
    EXPECT_EQ(chosen, QString::fromStdString((dir.Path() / "chosen.csv").string()));
}

// The save dialog opens in the Documents folder, then in the folder the
// seller last saved into; its file list dates read in Chinese whatever the
// system's language. Clicks go through the queue; HOME points at a folder of
// the test's own.
TEST_F(BatchWindowTest, SaveDialogOpensInDocumentsThenTheLastFolderWithChineseDates) {
    test::TempRunDirectory home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
    qunsetenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(home.Path() / "Documents");
    std::filesystem::create_directories(home.Path() / "出货");
    const QString shipments = QString::fromStdString((home.Path() / "出货").string());
    test::WriteFile(home.Path() / "出货" / "上月.xlsx", "x");
    QFile old(shipments + QStringLiteral("/上月.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(8, 5)),
                                QFileDevice::FileModificationTime));
    old.close();

    reply_ = Reply(
        json::array({Order("3300112233445566778", "2", "0123456789012", "3561201987654321001")}));
    auto window = MakeWindow();
    window->show();
    QString opened, dateShown, reopened;
    QLocale dialogLocale;
    test::WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        opened = dialog->directory().absolutePath();
        dialogLocale = dialog->locale();
        dialog->setDirectory(shipments);
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        // The date cell of the file as the dialog's list shows it.
        QAbstractProxyModel* proxy = dialog->proxyModel();
        auto* files = qobject_cast<QFileSystemModel*>(proxy ? proxy->sourceModel() : list->model());
        ASSERT_NE(files, nullptr);
        const QModelIndex source = files->index(shipments + QStringLiteral("/上月.xlsx"), 3);
        const QModelIndex date = proxy ? proxy->mapFromSource(source) : source;
        ASSERT_EQ(date.model(), list->model());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !date.data().toString().isEmpty(); }, 5000));
        dateShown = date.data().toString();
        dialog->selectFile(shipments + QStringLiteral("/本月.xlsx"));
        QMetaObject::invokeMethod(dialog, "accept");  // a protected slot
    });
    test::ClickThroughQueue(window->Controls().exportButton);
    EXPECT_EQ(opened, QString::fromStdString((home.Path() / "Documents").string()));
    EXPECT_EQ(dialogLocale, QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(dateShown, QStringLiteral("2024/5/1 08:05"));
    EXPECT_EQ(notes_.messages.back(),
              Gbk("导出完成：") + ToGbk(shipments + QStringLiteral("/本月.xlsx")));

    // The next dialog opens where the last export went.
    test::WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        reopened = dialog->directory().absolutePath();
        dialog->reject();
    });
    test::ClickThroughQueue(window->Controls().exportButton);
    EXPECT_EQ(reopened, shipments);

    qputenv("HOME", savedHome);
    if (!savedConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", savedConfig);
}

// The latest orders of the member-site simulator: the last placement, with
// tracking numbers once issued.
TEST(BatchWindowSimulator, LatestOrdersComeFromTheLastPlacement) {
    sim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    RecordingNotifier notes;
    ScopedNotifier scoped(notes);
    MemberApi api(sim.MemberDomain());
    ASSERT_EQ(api.Login("demo", "demo123").GetText("status"), "1");
    const JsonDocument gifts = api.GetGiftTypes();
    const JsonDocument senders = api.GetSenderAddresses();
    const std::string receipt =
        Gbk("李四,13900000000,浙江省 杭州市 西湖区 文三路2号,5550001\r\n"
            "王五,13900000001,浙江省 杭州市 西湖区 文三路3号,5550002\r\n");
    const JsonDocument placed = api.PlaceOrder("type_id=" + gifts.GetText("lipin_in") +
                                               "&delivery=" + senders.GetText("address_in") +
                                               "&receipt=" + MemberApi::EncodeParam(receipt));
    ASSERT_EQ(placed.GetText("status"), "1") << placed.GetText("msg");

    std::vector<ConsignRequest> consigned;
    BatchShippingWindow window(api, [&](const ConsignRequest& request) {
        consigned.push_back(request);
        return ConsignOutcome{ConsignState::kShipped, "ok"};
    });
    window.SetPauseMs(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.Orders().rowCount(), 2);
    EXPECT_EQ(window.Orders().CellText(0, 5), "5550001");
    EXPECT_EQ(window.Orders().CellText(0, 8), Gbk("待出单号"));
    test::ClickThroughQueue(window.Controls().shipButton);
    EXPECT_TRUE(consigned.empty());  // no tracking numbers yet

    ASSERT_EQ(sim.Member().IssueTrackingNumbers(), 2);
    test::ClickThroughQueue(window.Controls().latestButton);
    EXPECT_EQ(window.Orders().CellText(1, 8), Gbk("已出单号"));
    test::ClickThroughQueue(window.Controls().shipButton);
    ASSERT_EQ(consigned.size(), 2u);
    const auto orders = sim.Member().Orders();
    EXPECT_EQ(consigned[1].tradeId, "5550002");
    EXPECT_EQ(consigned[1].mailNo, orders[1].trackingNumber);
    EXPECT_EQ(consigned[1].companyCode, orders[1].courier);
    EXPECT_FALSE(consigned[1].mailNo.empty());
}

// The member site and the marketplace simulator with gift orders placed for
// the seeded marketplace orders; the shop client logged in.
class BatchWindowMarket : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(started);
        ASSERT_EQ(api.Login("demo", "demo123").GetText("status"), "1");
        ASSERT_TRUE(RouteMarketTo(hosts, "127.0.0.1", sim.MarketPort(), sim.CaFile()));
        std::filesystem::create_directories(run.Path() / "config" / "tmp");
        cookie.logisticsCookie = sim.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
        cookie.tradeCookie = cookie.logisticsCookie;
    }

    void TearDown() override { EndMarketRouting(); }

    // Places one gift order per seeded marketplace order among the first
    // `count` and issues their tracking numbers.
    void PlaceGiftOrders(int count, bool issueTracking = true) {
        ASSERT_EQ(test::PlaceSeededGiftOrders(api, sim, count, trades), "1");
        if (issueTracking) {
            ASSERT_EQ(sim.Member().IssueTrackingNumbers(), count);
        }
    }

    // The consignment posts the marketplace received for each order.
    std::vector<int> PostsPerOrder() { return test::PostsPerOrder(sim, trades); }

    std::unique_ptr<BatchShippingWindow> MakeWindow() {
        auto window = std::make_unique<BatchShippingWindow>(
            api, [this](const ConsignRequest& request) { return client.ConsignOrder(request); });
        window->SetPauseMs(1);
        return window;
    }

    // One more marketplace order awaiting shipment, after the seeded ones.
    void AddMarketOrder(const std::string& orderNumber) {
        sim.MarketOrders().Add({orderNumber, "赵六", "13900000006", "浙江省", "杭州市", "西湖区",
                                "文三路6号", "310000"});
    }

    void SetFaults(const std::function<void(sim::MarketFaults&)>& change) {
        auto faults = sim.Market().Faults();
        change(faults);
        sim.Market().SetFaults(faults);
    }

    GuiPumpHooks hooks;
    sim::Simulator sim;
    bool started = sim.Start();  // before the member client takes its address
    RecordingNotifier notes;
    ScopedNotifier scoped{notes};
    MemberApi api{sim.MemberDomain()};
    MarketHosts hosts;
    test::TempRunDirectory run;
    ShopCookie cookie;
    ShopClient client{cookie, run.Path(), hosts};
    std::vector<std::string> trades;
};

// Tracking numbers issued after the window opened: "开始发货" and "重试失败",
// clicked through the window system's queue, read the member site's list
// again and post the rows (one consignment per order), with no "还没有快递单号"
// skip.
TEST_F(BatchWindowMarket, ButtonsTakeTrackingNumbersIssuedSinceTheListWasRead) {
    const struct {
        const char* name;
        bool retry;  // "重试失败" instead of "开始发货"
    } cases[] = {{"开始发货", false}, {"重试失败", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceGiftOrders(2, false);
        const auto window = MakeWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const std::size_t first = trades.size() - 2;
        // The list shows the latest placement: the two orders just placed.
        ASSERT_EQ(Column(*window, 5), (std::vector<std::string>{trades[first], trades[first + 1]}));
        ASSERT_EQ(Column(*window, 9), std::vector<std::string>(2, Gbk("等待快递单号")));
        ASSERT_EQ(sim.Member().IssueTrackingNumbers(), 2);
        notes.messages.clear();
        test::ClickThroughQueue(c.retry ? window->Controls().retryButton
                                        : window->Controls().shipButton);
        EXPECT_EQ(Column(*window, 9), std::vector<std::string>(2, Gbk("已发货")));
        const auto gifts = sim.Member().Orders();
        for (std::size_t i = first; i < trades.size(); ++i) {
            SCOPED_TRACE(trades[i]);
            const auto order = sim.MarketOrders().Find(trades[i]);
            ASSERT_TRUE(order.has_value());
            EXPECT_EQ(order->state, sim::MarketOrderState::kShipped);
            EXPECT_EQ(order->mailNo, gifts[i].trackingNumber);
            EXPECT_EQ(window->Orders().CellText(static_cast<int>(i - first), 4),
                      gifts[i].trackingNumber);
        }
        EXPECT_EQ(PostsPerOrder(), std::vector<int>(trades.size(), 1));
        EXPECT_EQ(notes.messages, std::vector<std::string>{Gbk("同步完成：已发货2，失败0，跳过0")});
    }
}

// The whole consignment through the real ShopClient: each placed gift order
// ends as a shipped marketplace order with its courier code and tracking
// number, and a second run sends nothing.
TEST_F(BatchWindowMarket, ConsignsThroughTheShopClientIntoTheMarketplace) {
    PlaceGiftOrders(2);
    {
        const auto window = MakeWindow();
        QTest::mouseClick(window->Controls().shipButton, Qt::LeftButton);
        EXPECT_EQ(Column(*window, 9), std::vector<std::string>(2, Gbk("已发货")));
        const auto posts = sim.Requests().ForPath("/user/consign.htm").size();
        EXPECT_EQ(posts, 6u);  // per order: the form, the post, the form again
        QTest::mouseClick(window->Controls().shipButton, Qt::LeftButton);
        EXPECT_EQ(sim.Requests().ForPath("/user/consign.htm").size(), posts);
    }
    const auto gifts = sim.Member().Orders();
    ASSERT_EQ(gifts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(trades[i]);
        const auto order = sim.MarketOrders().Find(trades[i]);
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(order->state, sim::MarketOrderState::kShipped);
        EXPECT_EQ(order->mailNo, gifts[i].trackingNumber);
        EXPECT_EQ(order->companyCode, gifts[i].courier);
    }
    EXPECT_EQ(notes.messages, (std::vector<std::string>{Gbk("同步完成：已发货2，失败0，跳过0"),
                                                        Gbk("同步完成：已发货0，失败0，跳过2")}));
}

// Shipped, shipped elsewhere, refused, posted but unreadable afterwards,
// then the login lapses: the loop stops and the rest stays waiting. The
// strip shows the counts while the loop runs; pictures of the window mid-run
// and at the end go to test-output/.
TEST_F(BatchWindowMarket, EachRowShowsWhatTheMarketplaceShowsAndALapsedLoginStops) {
    AddMarketOrder("3561201987654329006");
    PlaceGiftOrders(6);
    ASSERT_TRUE(sim.MarketOrders().MarkShipped(trades[1], "ELSEWHERE1", "YTO"));
    // The third post lapses every session: its result cannot be read back.
    SetFaults([](sim::MarketFaults& faults) { faults.lapseAfterConsignments = 3; });
    std::unique_ptr<BatchShippingWindow> window;
    std::string progressMidRun;
    window = std::make_unique<BatchShippingWindow>(api, [&](const ConsignRequest& request) {
        const bool refuse = request.tradeId == trades[2];
        SetFaults([&](sim::MarketFaults& faults) {
            faults.refuseConsignments = refuse ? "运单号不存在" : "";
        });
        if (request.tradeId == trades[3]) {
            progressMidRun = ToGbk(window->Controls().progressLabel->text());
            SaveScreenshot(*window, "batch-window-progress.png");
        }
        return client.ConsignOrder(request);
    });
    window->SetPauseMs(1);
    window->show();
    window->setWindowState(Qt::WindowNoState);
    window->resize(1280, 520);
    // Widened as a seller would, so the pictures show the whole texts.
    window->Controls().orderList->header()->resizeSection(BatchOrderModel::kSyncColumn, 280);
    window->StartShipping();
    EXPECT_EQ(progressMidRun, Gbk("正在发货：第4/6行　已发货1　失败1　跳过1"));
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("已发货"), Gbk("不在待发货（可能已发货）"),
                                        Gbk("发货失败：淘宝未接受（运单号不存在）"),
                                        Gbk("结果未知，请到淘宝后台核对"), Gbk("店铺登陆已过期"),
                                        Gbk("待同步")}));
    const std::string message = Gbk("店铺可能已过期，请重新登陆店铺") +
                                Gbk("。已发货1，失败1，结果未知1，登陆过期1，跳过1，未处理1");
    EXPECT_EQ(notes.messages, std::vector<std::string>{message});
    EXPECT_EQ(ToGbk(window->Controls().progressLabel->text()), message);
    // The strip counts each row as the message does.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("批量发货_筛选_计数_标签"))->text(),
              QStringLiteral("全部 6　未完成 2　失败 1　结果未知 1　登陆过期 1　已发货 1"));
    EXPECT_EQ(sim.Market().Consignments().size(), 3u);
    EXPECT_EQ(sim.MarketOrders().Find(trades[1])->mailNo, "ELSEWHERE1");
    EXPECT_EQ(sim.MarketOrders().Find(trades[2])->state, sim::MarketOrderState::kAwaitingShipment)
        << "a refused post ships nothing";
    EXPECT_FALSE(window->ShippingRunning());
    EXPECT_TRUE(window->Controls().shipButton->isEnabled());
    SaveScreenshot(*window, "batch-window-mixed-results.png");
}

// The marketplace ships the second order, then never answers its post. A
// click on "停止" queued while the post hangs ends the loop at once: the
// post is cut off (the simulator saw the connection closed before its
// reply), the row reads unknown, the third order is never asked for. Other
// buttons do nothing during the wait.
TEST_F(BatchWindowMarket, StopWhileThePostHangsCutsItOffAndReadsUnknown) {
    PlaceGiftOrders(3);
    // The second order's post leaves with every reply held from then on.
    ShopClient hanging(
        cookie, run.Path(), hosts, nullptr,
        [&](const std::string& url, const WinHttpApiRequestOptions& options) {
            if (options.method == 1 && url.ends_with(trades[1])) {
                SetFaults([](sim::MarketFaults& faults) { faults.hangReplies = true; });
            }
            return WinHttpApiRequest(url, options);
        });
    auto window = std::make_unique<BatchShippingWindow>(
        api, [&](const ConsignRequest& request) { return hanging.ConsignOrder(request); });
    window->SetPauseMs(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto& c = window->Controls();
    const auto posts = [&] {
        int count = 0;
        for (const auto& request : sim.Requests().ForPath("/user/consign.htm"))
            count += request.method == "POST";
        return count;
    };
    int queries = 0;
    QObject::connect(c.latestButton, &QPushButton::clicked, [&] { ++queries; });
    // The outcome must come while the post is still held: two seconds
    // after the click the simulator lets it go.
    sim::HoldDeadline hangDeadline(
        [&] { SetFaults([](sim::MarketFaults& faults) { faults.hangReplies = false; }); });
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (posts() != 2) return;
        timer.stop();
        test::QueueClick(c.latestButton);
        test::QueueClick(c.stopButton);
        hangDeadline.Arm();
    });
    timer.start();
    test::ClickThroughQueue(c.shipButton);
    hangDeadline.Disarm();
    ASSERT_TRUE(hangDeadline.Armed());
    ASSERT_FALSE(hangDeadline.Released())
        << "the rows ended only once the simulator let the held post go";
    EXPECT_TRUE(sim.Market().Faults().hangReplies);
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("已发货"), Gbk("结果未知，请到淘宝后台核对"),
                                        Gbk("待同步")}));
    // The cut post shipped: it reads unknown, in the message as in the strip.
    const std::string stopped = Gbk("已停止发货：已发货1，失败0，结果未知1，跳过0，未处理1");
    EXPECT_EQ(notes.messages, std::vector<std::string>{stopped});
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("批量发货_筛选_计数_标签"))->text(),
              QStringLiteral("全部 3　未完成 1　失败 0　结果未知 1　登陆过期 0　已发货 1"));
    EXPECT_EQ(queries, 0) << "other buttons do nothing during the wait";
    EXPECT_EQ(posts(), 2) << "nothing after the stop";
    EXPECT_EQ(sim.Requests().ForPath("/user/consign.htm").size(), 5u);
    bool closed = false;
    for (int i = 0; i < 5000 && !closed; ++i) {
        closed = sim.Requests().ForPath("/user/consign.htm").back().closedBeforeReply;
        if (!closed) QTest::qWait(2);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(sim.MarketOrders().Find(trades[1])->state, sim::MarketOrderState::kShipped);
    EXPECT_EQ(sim.MarketOrders().Find(trades[2])->state, sim::MarketOrderState::kAwaitingShipment);
    SaveScreenshot(*window, "batch-window-stopped.png");
    SetFaults([](sim::MarketFaults& faults) { faults.hangReplies = false; });
}

// Counts the mouse releases that reach a window from the window system.
class WindowReleases : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QWindow*>(watched)) ++count;
        return false;
    }
};

// Clicks queued while the first post hangs, on every control that would
// change the rows or send something: the row menu, "最后订单", "查询",
// "开始发货" and "导出". None of them acts: no menu opens, the member site
// is asked nothing, no second loop posts and nothing is exported; once the
// marketplace answers, the loop ships both rows as before.
TEST_F(BatchWindowMarket, ClicksQueuedWhileAPostHangsChangeNothingAndSendNothing) {
    PlaceGiftOrders(2);
    bool hung = false;
    ShopClient hanging(
        cookie, run.Path(), hosts, nullptr,
        [&](const std::string& url, const WinHttpApiRequestOptions& options) {
            if (options.method == 1 && !hung) {
                hung = true;
                SetFaults([](sim::MarketFaults& faults) { faults.hangReplies = true; });
            }
            return WinHttpApiRequest(url, options);
        });
    auto window = std::make_unique<BatchShippingWindow>(
        api, [&](const ConsignRequest& request) { return hanging.ConsignOrder(request); });
    window->SetPauseMs(1);
    int exportAsks = 0;
    window->SetAskExportPath([&](const QString&) {
        ++exportAsks;
        return QString();
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto& c = window->Controls();
    c.orderList->selectAll();
    const auto memberRequests = [&] {
        std::size_t count = 0;
        for (const auto& request : sim.Requests().All())
            count += request.server == "member";
        return count;
    };
    const std::size_t memberBefore = memberRequests();
    WindowReleases releases;
    qApp->installEventFilter(&releases);
    bool menuShown = false;
    QObject::connect(c.menu, &QMenu::aboutToShow, [&] { menuShown = true; });
    int queued = 0;
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (queued == 0 && PostsPerOrder() == std::vector<int>{1, 0}) {
            for (QWidget* button : std::initializer_list<QWidget*>{c.latestButton, c.queryButton,
                                                                   c.shipButton, c.exportButton}) {
                test::QueueClick(button);
            }
            test::QueueRightClick(c.orderList->viewport(),
                                  c.orderList->visualRect(c.orders->index(0, 1)).center());
            queued = 5;
        } else if (queued > 0 && releases.count >= queued) {
            // Every click went through the queue while the post still hung.
            timer.stop();
            EXPECT_TRUE(sim.Market().Faults().hangReplies);
            SetFaults([](sim::MarketFaults& faults) { faults.hangReplies = false; });
        }
    });
    timer.start();
    test::ClickThroughQueue(c.shipButton);
    qApp->removeEventFilter(&releases);
    EXPECT_EQ(queued, 5);
    EXPECT_FALSE(timer.isActive()) << "the clicks were not all seen during the wait";
    EXPECT_FALSE(menuShown) << "the row menu opened during the run";
    c.menu->close();
    EXPECT_EQ(window->Orders().rowCount(), 2);
    EXPECT_EQ(Column(*window, 9), std::vector<std::string>(2, Gbk("已发货")));
    EXPECT_EQ(notes.messages, std::vector<std::string>{Gbk("同步完成：已发货2，失败0，跳过0")});
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 1})) << "no second loop";
    EXPECT_EQ(memberRequests(), memberBefore) << "no query, no latest orders";
    EXPECT_EQ(exportAsks, 0);
    SetFaults([](sim::MarketFaults& faults) { faults.hangReplies = false; });
}

// A retry sends only the failed and unknown rows; shipped rows never again.
TEST_F(BatchWindowMarket, RetrySendsOnlyFailedRowsAndNeverShipsTwice) {
    PlaceGiftOrders(3);
    SetFaults([](sim::MarketFaults& faults) { faults.lapseAfterConsignments = 2; });
    const auto window = MakeWindow();
    window->StartShipping();
    // Shipped, then unknown (login lapsed after the post), then the lapse stops.
    ASSERT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("已发货"), Gbk("结果未知，请到淘宝后台核对"),
                                        Gbk("店铺登陆已过期")}));
    SetFaults([](sim::MarketFaults& faults) { faults.lapseAfterConsignments = 0; });
    cookie.logisticsCookie = sim.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
    const auto formsBefore = sim.Requests().ForPath("/user/consign.htm").size();

    QTest::mouseClick(window->Controls().retryButton, Qt::LeftButton);
    // Rows 2 (unknown) and 3 (login lapsed) are retried: row 2's form shows
    // it shipped already, so nothing is posted for it; row 3 ships now.
    EXPECT_EQ(
        Column(*window, 9),
        (std::vector<std::string>{Gbk("已发货"), Gbk("不在待发货（可能已发货）"), Gbk("已发货")}));
    EXPECT_EQ(sim.Requests().ForPath("/user/consign.htm").size(), formsBefore + 4);
    EXPECT_EQ(sim.Market().Consignments().size(), 3u);
    EXPECT_EQ(notes.messages.back(), Gbk("同步完成：已发货1，失败0，跳过1"));

    QTest::mouseClick(window->Controls().shipButton, Qt::LeftButton);
    QTest::mouseClick(window->Controls().retryButton, Qt::LeftButton);
    EXPECT_EQ(sim.Market().Consignments().size(), 3u);
    EXPECT_EQ(notes.messages.back(), Gbk("暂无订单需同步"));
}

// With the shipment journal: a result whose page was lost is settled by the
// marketplace as our own post's, rows loaded again (a restart included) show
// their recorded results, and no button sends a shipped row again.
TEST_F(BatchWindowMarket, JournalKeepsResultsAcrossReloadsAndNeverShipsTwice) {
    PlaceGiftOrders(3);
    const auto journalFile = run.Path() / "config" / "journal.db";
    auto journal = ShipmentJournal::Open(journalFile).journal;
    ASSERT_TRUE(journal);
    client.SetJournal(journal.get());
    // The first order's post lands; the page read after it is cut short.
    SetFaults([](sim::MarketFaults& faults) {
        faults.cutReplies = {{"GET", "/user/consign.htm", 2, 100}};
    });
    const auto open = [&] {
        auto window = std::make_unique<BatchShippingWindow>(
            api, [this](const ConsignRequest& request) { return client.ConsignOrder(request); },
            nullptr, journal.get());
        window->SetPauseMs(1);
        window->show();
        return window;
    };
    {
        const auto window = open();
        test::ClickThroughQueue(window->Controls().shipButton);
        EXPECT_EQ(Column(*window, 9), (std::vector<std::string>{Gbk("结果未知，请到淘宝后台核对"),
                                                                Gbk("已发货"), Gbk("已发货")}));
    }
    SetFaults([](sim::MarketFaults& faults) { faults.cutReplies.clear(); });
    // As after a restart: the journal opened anew, the list loaded anew.
    client.SetJournal(nullptr);
    journal = ShipmentJournal::Open(journalFile).journal;
    ASSERT_TRUE(journal);
    client.SetJournal(journal.get());
    const auto window = open();
    EXPECT_EQ(Column(*window, 9), (std::vector<std::string>{Gbk("结果未知，请到淘宝后台核对"),
                                                            Gbk("已发货"), Gbk("已发货")}));
    const std::size_t requests = sim.Requests().ForPath("/user/consign.htm").size();
    test::ClickThroughQueue(window->Controls().shipButton);
    EXPECT_EQ(sim.Requests().ForPath("/user/consign.htm").size(), requests);

    // The retry finds the order shipped: by our own earlier post.
    test::ClickThroughQueue(window->Controls().retryButton);
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("已发货（经核对）"), Gbk("已发货"), Gbk("已发货")}));
    EXPECT_EQ(sim.Market().Consignments().size(), 3u);
    test::ClickThroughQueue(window->Controls().shipButton);
    test::ClickThroughQueue(window->Controls().retryButton);
    EXPECT_EQ(sim.Market().Consignments().size(), 3u);
    EXPECT_EQ(notes.messages.back(), Gbk("暂无订单需同步"));
}

// 自动发货 against both simulators: tracking numbers come over time, the
// rounds ship each order as its number comes, a lapsed shop login pauses the
// rounds (the window asks for attention) until "登陆店铺" brings a new login,
// and every order ends shipped with exactly one post.
TEST_F(BatchWindowMarket, AutoShippingShipsEachOrderOnceAcrossALapsedLogin) {
    PlaceGiftOrders(2);
    auto journal = ShipmentJournal::Open(run.Path() / "config" / "journal.db").journal;
    ASSERT_TRUE(journal);
    client.SetJournal(journal.get());
    const auto consign = [this](const ConsignRequest& request) {
        return client.ConsignOrder(request);
    };
    std::int64_t now = std::time(nullptr);
    TestAutopilot pilot(api, consign, journal.get(), run.Path(), now);
    auto window = std::make_unique<BatchShippingWindow>(api, consign, nullptr, journal.get());
    window->AttachAutoShipping(&pilot.autopilot);
    window->SetPauseMs(1);
    window->SetRunDirectory(run.Path());
    window->SetClock([&] { return now; });
    int logins = 0;
    window->SetRenewShopLogin([&] {
        ++logins;
        SetFaults([](sim::MarketFaults& faults) { faults.lapseAfterConsignments = 0; });
        cookie.logisticsCookie = sim.Market().LogIn(sim::kDemoSellerName, sim::kDemoSellerPassword);
        cookie.tradeCookie = cookie.logisticsCookie;
        return true;
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto& c = window->Controls();
    const auto status = [&] { return ToGbk(c.autoStatusLabel->text()); };
    test::ClickThroughQueue(c.autoBox);
    ASSERT_TRUE(window->Schedule().On());
    EXPECT_TRUE(c.autoStatusLabel->isVisible());
    EXPECT_EQ(status().rfind(Gbk("自动发货：已开启；下次 "), 0), 0u) << status();
    now += 599;
    window->CheckSchedule();
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{0, 0})) << "not due yet";

    // Round 1: both numbers are there.
    now += 1;
    window->CheckSchedule();
    EXPECT_EQ(Column(*window, 9), (std::vector<std::string>{Gbk("已发货"), Gbk("已发货")}));
    EXPECT_NE(status().find(Gbk(" 已发货2，失败0；下次 ")), std::string::npos) << status();

    // Round 2: two more orders, their numbers not yet issued.
    PlaceGiftOrders(2, false);
    now += 600;
    window->CheckSchedule();
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("已发货"), Gbk("已发货"), Gbk("等待快递单号"),
                                        Gbk("等待快递单号")}));
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 1, 0, 0}));

    // Round 3: the numbers came; the shop login lapses at the third post,
    // whose result cannot be read back.
    ASSERT_EQ(sim.Member().IssueTrackingNumbers(), 2);
    SetFaults([](sim::MarketFaults& faults) { faults.lapseAfterConsignments = 3; });
    now += 600;
    window->CheckSchedule();
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("已发货"), Gbk("已发货"),
                                        Gbk("结果未知，请到淘宝后台核对"), Gbk("店铺登陆已过期")}));
    EXPECT_TRUE(window->Schedule().Paused());
    EXPECT_EQ(status().rfind(Gbk("店铺登陆已过期（"), 0), 0u) << status();
    EXPECT_NE(status().find(Gbk("），请重新登陆店铺后继续")), std::string::npos) << status();
    EXPECT_TRUE(c.shopLoginButton->isVisible());
    const auto formFetches = [&] {
        std::size_t fetches = 0;
        for (const auto& request : sim.Requests().ForPath("/user/consign.htm"))
            fetches += request.method == "GET";
        return fetches;
    };
    const std::size_t requestsWhenPaused = sim.Requests().Count();
    const std::size_t formFetchesWhenPaused = formFetches();
    now += 3600;
    window->CheckSchedule();
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 1, 1, 0})) << "paused: no round";
    EXPECT_EQ(sim.Requests().Count(), requestsWhenPaused) << "paused: nothing asked of either site";
    EXPECT_EQ(formFetches(), formFetchesWhenPaused) << "paused: no form fetched";
    EXPECT_TRUE(window->Schedule().Paused());
    // A new interval typed meanwhile is kept, and does not end the pause.
    test::KeyThroughQueue(c.intervalBox, Qt::Key_Up);
    EXPECT_EQ(c.intervalBox->value(), 11);
    EXPECT_TRUE(window->Schedule().Paused());
    std::ifstream settings(run.Path() / "Config.ini", std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_NE(kept.find(Gbk("自动发货间隔=11")), std::string::npos) << kept;

    // A new login by the window's button: the next round runs at once.
    test::ClickThroughQueue(c.shopLoginButton);
    EXPECT_EQ(logins, 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return PostsPerOrder()[3] == 1 && !window->Schedule().RoundRunning(); }, 10000));
    EXPECT_FALSE(window->Schedule().Paused());
    EXPECT_EQ(Column(*window, 9),
              (std::vector<std::string>{Gbk("已发货"), Gbk("已发货"), Gbk("已发货（经核对）"),
                                        Gbk("已发货")}));
    EXPECT_EQ(PostsPerOrder(), (std::vector<int>{1, 1, 1, 1}));
    for (const std::string& trade : trades)
        EXPECT_EQ(sim.MarketOrders().Find(trade)->state, sim::MarketOrderState::kShipped) << trade;
    EXPECT_FALSE(c.shopLoginButton->isVisible());
    EXPECT_EQ(ToGbk(c.progressLabel->text()), Gbk("同步完成：已发货2，失败0，跳过2"));
    window->setWindowState(Qt::WindowNoState);
    window->resize(1280, 400);
    SaveScreenshot(*window, "batch-window-auto-shipping.png");

    // 自动发货 is the program's: closing the window asks nothing and leaves
    // it on (the program's own close asks).
    test::QueueCloseRequest(window.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_TRUE(notes.questions.empty());
    EXPECT_TRUE(window->Schedule().On());
}

}  // namespace
}  // namespace tovanu
