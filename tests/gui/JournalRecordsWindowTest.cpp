// The window "发货记录" over a real journal file: the range typed into the
// pickers, the search typed into its box, "查询" and "导出" clicked through the
// window system's queue; the rows and day counts as the lists show them, the
// exported file read back. And its button in the batch-shipping window.
#include "shipping/ui/JournalRecordsWindow.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

#include "GuiTestSupport.h"
#include "data/Charset.h"
#include "gui/MessageBoxNotifier.h"
#include "gui/QtText.h"
#include "journal/ShipmentJournal.h"
#include "shipping/ui/BatchShippingWindow.h"
#include "tests/journal/JournalGift.h"
#include "tests/shipping/XlsxReadBack.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;
using test::RecordingNotifier;

// 2024-05-01 00:00:00 in Asia/Shanghai.
constexpr std::int64_t kMay1 = 1714492800;
// Seconds, the unit of the journal's instants. kMay1 + kDay + 9 * kHour is 2024-05-02 09:00:00,
// because the fixture sets the zone to Asia/Shanghai.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

// A left click at `point` of `widget`, posted to its window as the window
// system delivers it, then the queue run.
void ClickThroughQueue(QWidget* widget, QPoint point) {
    // The events go to the native window, not to `widget`, so Qt itself looks up which child lies
    // under the point. A widget that is covered or stands elsewhere would not get the click.
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    // A widget has no window handle until its native window exists, so the tests wait for exposure
    // before they click. The assertion leaves only this function; the calling test goes on with a
    // failure recorded.
    ASSERT_NE(window, nullptr) << "the window is not shown";
    // The window needs the point in its own coordinates, the event also in screen coordinates;
    // both are derived from the same widget point so that they agree.
    const QPointF at = widget->mapTo(top, QPointF(point));
    const QPointF global = top->mapToGlobal(at);
    // The event queue takes ownership of posted events and deletes them after delivery, so they
    // must be allocated with new and not touched again.
    QCoreApplication::postEvent(
        window, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    // On release the set of buttons still held is empty, hence Qt::NoButton, while the button that
    // caused the event is still the left one. A push button reports its click at this release, not
    // at the press.
    QCoreApplication::postEvent(
        window, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
    // Handlers run inside this call, so a test can check the result right after it. If a handler
    // opens a modal box, the call returns only once that box has closed.
    QCoreApplication::processEvents();
}

// The same at the middle of `widget`.
void ClickThroughQueue(QWidget* widget) {
    ClickThroughQueue(widget, widget->rect().center());
}

// A click on the row `row` of `list`, in its first column.
void ClickRowThroughQueue(QTreeWidget* list, int row) {
    // The rectangle is in viewport coordinates, so the click must go to the viewport rather than
    // to the list, whose header and frame would shift it. It spans all columns of the row, which
    // is why x is taken ten pixels from its left edge and not from its centre.
    const QRect cell = list->visualItemRect(list->topLevelItem(row));
    ClickThroughQueue(list->viewport(), QPoint(cell.left() + 10, cell.center().y()));
}

// Types "yyyyMMddHHmm" into a picker as a person does: to the start, select
// the year, type the digits (each full section moves on to the next).
void TypeInstant(QDateTimeEdit* picker, const char* digits) {
    // This relies on a picker that shows a four-digit year first, then month, day, hour and
    // minute. For "202405010000" the four shifted steps select the year, 2024 replaces it, and 05,
    // 01, 00 and 00 fill the later sections in turn. With fewer than twelve digits the last
    // sections would keep their old values.
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(picker, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClicks(picker, QString::fromLatin1(digits));
    // Leaving the field ends the edit, so the typed value is settled before a query reads it.
    QTest::keyClick(picker, Qt::Key_Tab);
}

// The cells of every top-level row as UTF-8, in the list's order, so a comparison checks sorting
// as well as content. It reads the items' full text, even where the column is too narrow to draw
// it; ReadsWhole covers the drawing.
std::vector<std::vector<std::string>> Shown(const QTreeWidget* list) {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        auto& cells = rows.emplace_back();
        for (int column = 0; column < list->columnCount(); ++column)
            cells.push_back(list->topLevelItem(row)->text(column).toStdString());
    }
    return rows;
}

// Captions in logical column order, the same order in which Shown reads the cells and the kRow
// constants are written.
std::vector<std::string> Captions(const QTreeWidget* list) {
    std::vector<std::string> captions;
    for (int column = 0; column < list->columnCount(); ++column)
        captions.push_back(list->headerItem()->text(column).toStdString());
    return captions;
}

using tovanu::testing::ReadBack;

using tovanu::testing::JournalGift;

// China's time zone for the test, and a journal file in a run directory.
class RecordsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied, since the pointer from getenv may not survive the setenv below. An
        // empty optional means TZ was not set at all, which TearDown must restore differently from
        // a set value.
        if (const char* zone = std::getenv("TZ")) oldZone_ = zone;
        setenv("TZ", "Asia/Shanghai", 1);
        // Makes the C library reread TZ. The expected texts are local times, so without the
        // Shanghai zone "07:00:00" would come out differently on a machine in another zone.
        tzset();
        journal_ = ShipmentJournal::Open(run_.Path() / "config" / "journal.db").journal;
        ASSERT_TRUE(journal_);
    }
    void TearDown() override {
        // Also runs when SetUp failed at its assertion, so journal_ may be null here; resetting it
        // is then harmless. The zone is put back afterwards so that later tests in the same
        // process see the one they started with.
        journal_.reset();
        if (oldZone_) {
            setenv("TZ", oldZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Records an order as placed at `at`, in the journal's two steps: begin the attempt, then
    // confirm it by the id that came back. A failed assertion ends this helper only, not the test
    // that called it.
    void Place(const char* tradeId, const char* name, std::int64_t at) {
        const auto attempt = journal_->BeginPlacement({JournalGift(tradeId, name)}, at);
        ASSERT_TRUE(attempt);
        ASSERT_TRUE(journal_->ConfirmPlacement(*attempt));
    }
    // Records one shipping attempt that ends five seconds after it began. The lists show the end:
    // a post begun at 07:30:00 reads "07:30:05". The courier passed is ZTO for every order, yet
    // kRowC expects YTO, the one given to RecordTracking.
    void Post(const char* tradeId, const char* mail, std::int64_t at, JournalOutcome outcome,
              const char* detail) {
        const auto id = journal_->BeginPost(tradeId, "ZTO", mail, at);
        ASSERT_TRUE(id);
        ASSERT_TRUE(journal_->EndPost(*id, outcome, Gbk(detail), at + 5));
    }

    // May 1: A shipped. May 2: C refused, then shipped; D's shop login lapsed.
    void FillTwoDays() {
        // Midnight of each day. The offsets below become the hours in the kRow constants, so
        // changing one means changing the row, and perhaps the day counts and the range ends the
        // tests type.
        const std::int64_t d1 = kMay1, d2 = kMay1 + kDay;
        Place("3561201987654321001", "张三", d1 + 7 * kHour);
        ASSERT_TRUE(
            journal_->RecordTracking("3561201987654321001", "ZTO", "7300001", d1 + 7 * kHour));
        Post("3561201987654321001", "7300001", d1 + 7 * kHour + 1800, JournalOutcome::kShipped,
             "已发货");
        Place("3561201987654321003", "赵六", d2 + 9 * kHour);
        ASSERT_TRUE(
            journal_->RecordTracking("3561201987654321003", "YTO", "YT0003", d2 + 9 * kHour));
        // Two attempts for the same order an hour apart. With both in range the later one decides:
        // C counts as shipped and not as failed. A range that ends between them must show the
        // refusal instead.
        Post("3561201987654321003", "YT0003", d2 + 10 * kHour, JournalOutcome::kRefused,
             "发货失败：订单仍待发货");
        Post("3561201987654321003", "YT0003", d2 + 11 * kHour, JournalOutcome::kShipped, "已发货");
        Place("3561201987654321004", "孙七", d2 + 13 * kHour);
        // An order that was never posted is recorded in one call with one instant, so D's time
        // reads exactly 14:00:00, without the five seconds that Post adds.
        ASSERT_TRUE(journal_->RecordUnsent("3561201987654321004", "ZTO", "7300004",
                                           JournalOutcome::kLoginLapsed,
                                           Gbk("店铺可能已过期，请重新登陆店铺"), d2 + 14 * kHour));
    }

    // Members are destroyed in reverse order, so the run directory outlives the journal whose file
    // lies in it, and notes_ outlives the ScopedNotifier that refers to it.
    test::TempRunDirectory run_;
    RecordingNotifier notes_;
    ScopedNotifier scoped_{notes_};
    std::unique_ptr<ShipmentJournal> journal_;
    std::optional<std::string> oldZone_;
};

// The expected cells in column order: index 1 is the recipient line and index 8 the shipping time.
// The column and tooltip tests pick cells by these positions, so a new or moved column changes
// them too. The last time is 07:00 plus 1800 seconds plus the five from Post.
const std::vector<std::string> kRowA = {
    "3561201987654321001",
    "张三,13912345678,浙江省 杭州市 西湖区 文三路1号,3561201987654321001",
    "洗衣液",
    "2024-05-01 07:00:00",
    "已下单",
    "ZTO",
    "7300001",
    "已发货",
    "2024-05-01 07:30:05"};
const std::vector<std::string> kRowC = {
    "3561201987654321003",
    "赵六,13912345678,浙江省 杭州市 西湖区 文三路1号,3561201987654321003",
    "洗衣液",
    "2024-05-02 09:00:00",
    "已下单",
    "YTO",
    "YT0003",
    "已发货",
    "2024-05-02 11:00:05"};
// The result column holds the reason given to RecordUnsent, in full, rather than a short word for
// the outcome.
const std::vector<std::string> kRowD = {"3561201987654321004",
                                        "孙七,13912345678,浙江省 杭州市 西湖区 文三路1号,"
                                        "3561201987654321004",
                                        "洗衣液",
                                        "2024-05-02 13:00:00",
                                        "已下单",
                                        "ZTO",
                                        "7300004",
                                        "店铺可能已过期，请重新登陆店铺",
                                        "2024-05-02 14:00:00"};

TEST_F(RecordsWindowTest, TypedRangeAndSearchShowTheOrdersAndTheirDays) {
    FillTwoDays();
    // The window reads the clock while it is constructed, so its end time can only be bracketed
    // between two readings. The lower bound also needs the picker to keep seconds and
    // milliseconds: a value cut to the minute would fall before it.
    const QDateTime before = QDateTime::currentDateTime();
    JournalRecordsWindow window(*journal_);
    const QDateTime after = QDateTime::currentDateTime();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto& c = window.Controls();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("发货记录"));
    EXPECT_EQ(window.objectName(), QStringLiteral("发货记录"));
    EXPECT_EQ(c.searchBox->placeholderText(), QStringLiteral("订单号或快递单号"));
    EXPECT_EQ(Captions(c.rowList),
              (std::vector<std::string>{"商家订单号", "收货信息", "礼品", "下单时间", "下单状态",
                                        "快递", "快递单号", "发货结果", "发货时间"}));
    EXPECT_EQ(Captions(c.dayList),
              (std::vector<std::string>{"日期", "下单", "已发货", "失败", "结果未知", "登陆过期"}));
    // Opened on the last seven days up to now, where this journal has nothing.
    EXPECT_LE(before, c.toPicker->dateTime());
    EXPECT_LE(c.toPicker->dateTime(), after);
    EXPECT_EQ(c.fromPicker->dateTime(), c.toPicker->dateTime().addDays(-7));
    EXPECT_EQ(c.rowList->topLevelItemCount(), 0);
    EXPECT_EQ(c.summary->text(), QStringLiteral("共 0 单"));

    TypeInstant(c.fromPicker, "202405010000");
    TypeInstant(c.toPicker, "202405022359");
    EXPECT_EQ(c.fromPicker->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
              QStringLiteral("2024-05-01 00:00"));
    EXPECT_EQ(c.toPicker->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
              QStringLiteral("2024-05-02 23:59"));
    // The last eight digits of C's order number. A and D end in 1001 and 1004, so a match on part
    // of the number leaves C alone.
    QTest::keyClicks(c.searchBox, QStringLiteral("54321003"));
    ClickThroughQueue(c.queryButton);
    EXPECT_EQ(Shown(c.rowList), (std::vector<std::vector<std::string>>{kRowC}));
    EXPECT_EQ(c.summary->text(), QStringLiteral("共 1 单"));
    // The day counts are the range's, whatever the search.
    // D's lapsed login is counted as such, not as a failure.
    const std::vector<std::vector<std::string>> days = {{"2024-05-01", "1", "1", "0", "0", "0"},
                                                        {"2024-05-02", "2", "1", "0", "0", "1"}};
    // May 2 has two orders placed, C and D. C's final outcome gives one shipped and no failure,
    // and D gives the one lapsed login.
    EXPECT_EQ(Shown(c.dayList), days);

    // The search box emptied, and Enter in it queries again.
    c.searchBox->setFocus();
    QTest::keyClick(c.searchBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c.searchBox, Qt::Key_Backspace);
    QTest::keyClick(c.searchBox, Qt::Key_Return);
    // Newest order first: D placed on May 2 at 13:00, C at 09:00, and A on May 1.
    EXPECT_EQ(Shown(c.rowList), (std::vector<std::vector<std::string>>{kRowD, kRowC, kRowA}));
    EXPECT_EQ(c.summary->text(), QStringLiteral("共 3 单"));
    EXPECT_EQ(Shown(c.dayList), days);

    // May 2 up to C's second post at 11:00:00: the end picker's minute is in
    // the range; a minute earlier, C's refusal is its last word.
    const struct {
        const char* end;
        std::vector<std::vector<std::string>> days;
    } ends[] = {
        {"202405021100", {{"2024-05-02", "1", "1", "0", "0", "0"}}},
        {"202405021059", {{"2024-05-02", "1", "0", "1", "0", "0"}}},
    };
    // D, placed at 13:00, lies outside both ranges, so one order is counted. With the end at 11:00
    // C's second post is included and gives one shipped; with 10:59 only the refusal of 10:00 is
    // left and gives one failed. The search box is empty by now.
    TypeInstant(c.fromPicker, "202405020000");
    for (const auto& each : ends) {
        SCOPED_TRACE(each.end);
        TypeInstant(c.toPicker, each.end);
        ClickThroughQueue(c.queryButton);
        EXPECT_EQ(Shown(c.dayList), each.days);
    }
    EXPECT_TRUE(notes_.messages.empty());
}

TEST_F(RecordsWindowTest, ExportSavesTheRowsShown) {
    FillTwoDays();
    JournalRecordsWindow window(*journal_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto& c = window.Controls();
    std::vector<QString> proposed;
    QString answer;
    // Takes the place of the file dialog: it notes the name the window proposes and returns
    // whatever `answer` holds at that moment. The test sets `answer` before each export that
    // should write a file.
    window.SetAskExportPath([&](const QString& name) {
        proposed.push_back(name);
        return answer;
    });
    // Nothing shown: said, not asked.
    ClickThroughQueue(c.exportButton);
    EXPECT_TRUE(proposed.empty());
    EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk("暂无记录可导出")});

    TypeInstant(c.fromPicker, "202405010000");
    TypeInstant(c.toPicker, "202405022359");
    QTest::keyClicks(c.searchBox, QStringLiteral("YT0003"));
    ClickThroughQueue(c.queryButton);
    ASSERT_EQ(c.rowList->topLevelItemCount(), 1);

    const fs::path csv = run_.Path() / "记录.csv";
    // Drops the message about having nothing to export, so the comparison below sees this export's
    // message alone.
    notes_.messages.clear();
    // The extension of the chosen path decides the format: the proposed name ends in .xlsx, but
    // this answer must give a CSV file, and the later one a workbook.
    answer = QString::fromStdString(csv.string());
    ClickThroughQueue(c.exportButton);
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_TRUE(proposed[0].startsWith(QStringLiteral("发货记录_"))) << proposed[0].toStdString();
    EXPECT_TRUE(proposed[0].endsWith(QStringLiteral(".xlsx"))) << proposed[0].toStdString();
    EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk("导出完成：") + ToGbk(answer)});
    // The file starts with the UTF-8 byte order mark and its lines end in CR LF. The order number
    // is written as the formula ="3561201987654321003", with quotes doubled by CSV rules, because
    // a spreadsheet would read 19 bare digits as a number and lose the last ones. The recipient is
    // quoted for the commas inside it.
    EXPECT_EQ(test::ReadFile(csv),
              "\xEF\xBB\xBF"
              "商家订单号,收货信息,礼品,下单时间,下单状态,快递,快递单号,发货结果,发货时间\r\n"
              R"("=""3561201987654321003""","赵六,13912345678,浙江省 杭州市 西湖区 文三路1号,)"
              R"(3561201987654321003",洗衣液,2024-05-02 09:00:00,已下单,YTO,YT0003,已发货,)"
              "2024-05-02 11:00:05\r\n");

    const fs::path xlsx = run_.Path() / "记录.xlsx";
    answer = QString::fromStdString(xlsx.string());
    ClickThroughQueue(c.exportButton);
    const nlohmann::json cells = ReadBack(xlsx);
    // A null result skips the rest of the test; the CSV half has already been checked by then.
    if (cells.is_null()) GTEST_SKIP() << "openpyxl could not read the workbook back";
    // Each cell reads back as a pair of type and value. Requiring the string type for the order
    // number shows that it was not stored as a number, which could not hold all its digits.
    const auto text = [](const char* value) { return nlohmann::json::array({"s", value}); };
    EXPECT_EQ(cells,
              nlohmann::json::array(
                  {nlohmann::json::array({text("商家订单号"), text("收货信息"), text("礼品"),
                                          text("下单时间"), text("下单状态"), text("快递"),
                                          text("快递单号"), text("发货结果"), text("发货时间")}),
                   nlohmann::json::array({text("3561201987654321003"),
                                          text("赵六,13912345678,浙江省 杭州市 西湖区 文三路1号,"
                                               "3561201987654321003"),
                                          text("洗衣液"), text("2024-05-02 09:00:00"),
                                          text("已下单"), text("YTO"), text("YT0003"),
                                          text("已发货"), text("2024-05-02 11:00:05")})}));
}

// A picture of the window for the test-output directory.
void SaveScreenshot(QWidget& window, const char* name) {
    // Creates the directory when it does not exist yet. A picture that cannot be saved fails the
    // test but does not stop it, so the checks after it still run.
    const QString directory = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(directory);
    EXPECT_TRUE(window.grab().save(directory + "/" + name, "PNG")) << name;
}

// The page "全自动": the range's rounds newest first, each with its line, and
// the chosen round's rows with what was decided and why; a click on another
// round shows its rows.
TEST_F(RecordsWindowTest, AutoPageShowsTheRoundsAndTheirDecisions) {
    // Set before the rounds are recorded; the shop column of each round is expected to show this
    // name.
    journal_->SetShopName(Gbk("小店"));
    // Builds one decision with its texts in GBK. The trade id can be appended unconverted because
    // its digits are the same bytes in GBK and UTF-8.
    const auto decision = [](const char* tradeId, AutoVerdict verdict, const char* reason) {
        AutoDecisionEntry entry;
        entry.tradeId = tradeId;
        entry.line = Gbk("李1,13910000001,浙江省 杭州市 西湖区 文三路1号,") + tradeId;
        entry.verdict = verdict;
        entry.reason = Gbk(reason);
        return entry;
    };
    // Records a round that lasts three seconds; the list shows its start. Amounts are in
    // hundredths of a yuan, so 150 must read "1.50". The count of unknown outcomes is left at its
    // default, and that column is expected to read 0.
    const auto record = [&](std::int64_t at, int newOrders, int ordered, std::int64_t amount,
                            int held, const char* note,
                            const std::vector<AutoDecisionEntry>& decisions) {
        AutoRoundEntry round;
        round.startedAt = at;
        round.endedAt = at + 3;
        round.newOrders = newOrders;
        round.ordered = ordered;
        round.amount = amount;
        round.held = held;
        round.note = Gbk(note);
        ASSERT_TRUE(journal_->RecordAutoRound(round, decisions)) << journal_->LastError();
    };
    // April 30: outside the range.
    record(kMay1 - kHour, 1, 1, 150, 0, "全自动：23:00 新单1，下单1（￥1.50），待处理0",
           {decision("3561201900000000009", AutoVerdict::kOrdered, "")});
    // One order for each verdict. The second one is held again in the 10:00 round for another
    // reason, so the decision list is right only if it follows the chosen round and not just the
    // order number.
    record(kMay1 + kDay + 9 * kHour, 3, 1, 150, 1, "全自动：09:00 新单3，下单1（￥1.50），待处理1",
           {decision("3561201900000000001", AutoVerdict::kOrdered, ""),
            decision("3561201900000000002", AutoVerdict::kHeld, "今日预算已用完"),
            decision("3561201900000000003", AutoVerdict::kSkipped, "")});
    record(kMay1 + kDay + 10 * kHour, 1, 0, 0, 1, "全自动：10:00 新单1，下单0（￥0.00），待处理1",
           {decision("3561201900000000002", AutoVerdict::kHeld, "单价1.50元超过上限1.00元")});

    JournalRecordsWindow window(*journal_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto& c = window.Controls();
    ASSERT_EQ(c.pages->count(), 2);
    EXPECT_EQ(c.pages->tabText(0), QStringLiteral("订单"));
    EXPECT_EQ(c.pages->tabText(1), QStringLiteral("全自动"));
    TypeInstant(c.fromPicker, "202405010000");
    TypeInstant(c.toPicker, "202405022359");
    ClickThroughQueue(c.queryButton);
    // tabRect is in the tab bar's coordinates, so the click goes to the bar and not to the tab
    // widget around it.
    ClickThroughQueue(c.pages->tabBar(), c.pages->tabBar()->tabRect(1).center());
    ASSERT_EQ(c.pages->currentIndex(), 1);
    ASSERT_TRUE(c.roundList->isVisible());

    EXPECT_EQ(Captions(c.roundList),
              (std::vector<std::string>{"开始时间", "店铺", "新单", "下单", "金额（元）",
                                        "结果未知", "待处理", "本轮情况"}));
    EXPECT_EQ(Shown(c.roundList), (std::vector<std::vector<std::string>>{
                                      {"2024-05-02 10:00:00", "小店", "1", "0", "0.00", "0", "1",
                                       "全自动：10:00 新单1，下单0（￥0.00），待处理1"},
                                      {"2024-05-02 09:00:00", "小店", "3", "1", "1.50", "0", "1",
                                       "全自动：09:00 新单3，下单1（￥1.50），待处理1"}}));
    EXPECT_EQ(c.roundSummary->text(), QStringLiteral("共 2 轮"));
    EXPECT_EQ(Captions(c.decisionList),
              (std::vector<std::string>{"商家订单号", "处理", "原因", "收货信息"}));
    // The newest round is chosen.
    EXPECT_EQ(Shown(c.decisionList),
              (std::vector<std::vector<std::string>>{
                  {"3561201900000000002", "待处理", "单价1.50元超过上限1.00元",
                   "李1,13910000001,浙江省 杭州市 西湖区 文三路1号,3561201900000000002"}}));

    // Row 1 is the 09:00 round, since the newest stands at row 0. Order 0002 must now give the
    // budget as its reason, not the price limit of the later round.
    ClickRowThroughQueue(c.roundList, 1);
    EXPECT_EQ(Shown(c.decisionList),
              (std::vector<std::vector<std::string>>{
                  {"3561201900000000001", "已下单", "",
                   "李1,13910000001,浙江省 杭州市 西湖区 文三路1号,3561201900000000001"},
                  {"3561201900000000002", "待处理", "今日预算已用完",
                   "李1,13910000001,浙江省 杭州市 西湖区 文三路1号,3561201900000000002"},
                  {"3561201900000000003", "已忽略", "",
                   "李1,13910000001,浙江省 杭州市 西湖区 文三路1号,3561201900000000003"}}));
    SaveScreenshot(window, "journal-records-auto.png");

    // An order searched: the rounds that decided it, with all their rows.
    QTest::keyClicks(c.searchBox, QStringLiteral("00000003"));
    ClickThroughQueue(c.queryButton);
    // Only the 09:00 round decided the order ending in 0003. The search picks rounds, not
    // decisions, so all three of that round's rows stay.
    ASSERT_EQ(Shown(c.roundList).size(), 1u);
    EXPECT_EQ(Shown(c.roundList)[0][0], "2024-05-02 09:00:00");
    EXPECT_EQ(c.decisionList->topLevelItemCount(), 3);
    c.searchBox->setFocus();
    QTest::keyClick(c.searchBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c.searchBox, Qt::Key_Backspace);

    // A range with no round empties both lists.
    TypeInstant(c.toPicker, "202405020859");
    // The range now ends at 08:59, a minute before the first round of May 2, and the round of
    // April 30 lies before its start. The search was cleared above, so the range alone empties the
    // lists.
    ClickThroughQueue(c.queryButton);
    EXPECT_EQ(c.roundList->topLevelItemCount(), 0);
    EXPECT_EQ(c.decisionList->topLevelItemCount(), 0);
    EXPECT_EQ(c.roundSummary->text(), QStringLiteral("共 0 轮"));
    EXPECT_TRUE(notes_.messages.empty());
}

// Whether `text` is drawn whole in `column` of `list`: Qt shortens a cell's
// text once it is wider than the column less the margin on either side.
bool ReadsWhole(const QTreeWidget* list, int column, const QString& text) {
    // Qt's item delegate keeps the style's focus margin plus one pixel free on each side of the
    // text. With a margin of 3, a text 100 pixels wide needs a column of at least 106.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return QFontMetrics(list->font()).horizontalAdvance(text) + 2 * margin <=
           list->header()->sectionSize(column);
}

TEST_F(RecordsWindowTest, ColumnsReadWholeAtTheDesignSizeFreeTextsShortenedFirst) {
    FillTwoDays();
    JournalRecordsWindow window(*journal_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The widths checked below hold for this size, so a different default size would make them
    // meaningless.
    EXPECT_EQ(window.size(), QSize(1100, 600));
    const auto& c = window.Controls();
    TypeInstant(c.fromPicker, "202405010000");
    TypeInstant(c.toPicker, "202405022359");
    ClickThroughQueue(c.queryButton);
    ASSERT_EQ(Shown(c.rowList), (std::vector<std::vector<std::string>>{kRowD, kRowC, kRowA}));

    // Every column on screen, the last one's right edge inside the list.
    const QHeaderView* header = c.rowList->header();
    // Column 8 is the last of nine. Its position is relative to the viewport, so a right edge
    // within the viewport's width means no sideways scrolling is needed to see it.
    EXPECT_LE(header->sectionViewportPosition(8) + header->sectionSize(8),
              c.rowList->viewport()->width());
    const struct {
        const char* caption;
        int column;
        bool whole;  // every row's text whole
    } columns[] = {
        {"商家订单号", 0, true}, {"下单时间", 3, true},  {"下单状态", 4, true},
        {"快递", 5, true},       {"快递单号", 6, true},  {"发货结果", 7, true},
        {"发货时间", 8, true},   {"收货信息", 1, false},
    };
    for (const auto& each : columns) {
        SCOPED_TRACE(each.caption);
        // Ties each index to its caption, so a moved column fails here by name instead of
        // measuring the wrong texts.
        ASSERT_EQ(c.rowList->headerItem()->text(each.column).toStdString(), each.caption);
        bool allWhole = true;
        for (const auto* row : {&kRowD, &kRowC, &kRowA}) {
            allWhole = allWhole && ReadsWhole(c.rowList, each.column,
                                              QString::fromStdString((*row)[each.column]));
        }
        // For the recipient column the expectation is reversed: at least one of its texts must be
        // cut. That shows the free text gave up its width for the others, and it gives the tooltip
        // test a shortened cell.
        EXPECT_EQ(allWhole, each.whole) << "width " << header->sectionSize(each.column);
    }
    // The order number of 19 digits, measured on its own.
    EXPECT_TRUE(ReadsWhole(c.rowList, 0, QStringLiteral("3561201987654321004")))
        << header->sectionSize(0);
    SaveScreenshot(window, "journal-records.png");
}

// Asks the list for the tooltip of one cell, as the window system does when
// the pointer rests there, and lets the queue run.
QString ToolTipAt(QTreeWidget* list, int row, int column) {
    // The row gives the height and the header gives the column's middle, both in viewport
    // coordinates. The event goes to the viewport, where item views receive tooltip requests.
    const QRect cell = list->visualItemRect(list->topLevelItem(row));
    const int left = list->header()->sectionViewportPosition(column);
    const QPoint at(left + list->header()->sectionSize(column) / 2, cell.center().y());
    QCoreApplication::postEvent(
        list->viewport(), new QHelpEvent(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at)));
    QCoreApplication::processEvents();
    // The tooltip is shared by the whole application, so this tells whether one is up at all; an
    // empty string stands for none.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(RecordsWindowTest, ACutCellShowsItsTextAsATooltip) {
    FillTwoDays();
    JournalRecordsWindow window(*journal_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto& c = window.Controls();
    TypeInstant(c.fromPicker, "202405010000");
    TypeInstant(c.toPicker, "202405022359");
    ClickThroughQueue(c.queryButton);
    ASSERT_EQ(c.rowList->topLevelItemCount(), 3);
    // A whole cell first: no tooltip is up yet to linger.
    const struct {
        const char* name;
        int row, column;
        std::string tip;  // "": none
    } cells[] = {
        {"whole_order_number", 0, 0, ""},
        {"whole_time", 1, 8, ""},
        {"cut_recipient", 0, 1, kRowD[1]},
    };
    // Rows are newest first: row 0 is D, whose recipient line is the expected tip, and row 1 is C.
    for (const auto& each : cells) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(ToolTipAt(c.rowList, each.row, each.column).toStdString(), each.tip);
    }
}

// The batch-shipping window's button, with and without a journal.
class RecordsButtonTest : public RecordsWindowTest {
protected:
    // The member interface gets a function in place of the network. It answers the account query
    // with a demo user and any other address with an empty list, so the batch window can open
    // without a server.
    RecordsButtonTest()
        : api_("site.test", [](const std::string& url, const std::string&) {
              if (url.ends_with("/Api/userinfo")) {
                  return std::string(
                      R"({"status":1,"info":{"username":"demo","balance":"1","level":"1"}})");
              }
              return std::string(R"({"status":1,"list":[]})");
          }) {
        api_.Login("demo", "demo123");
    }
    MemberApi api_;
};

TEST_F(RecordsButtonTest, OpensTheRecordsOfTheLastSevenDaysOnlyWithAJournal) {
    // The records window opens on the last seven days of the real clock, so the order is placed an
    // hour before now rather than on the fixed days of the other tests.
    const std::int64_t now = std::time(nullptr);
    Place("3561201987654321009", "周八", now - kHour);
    const struct {
        const char* name;
        bool journal;
        std::vector<std::string> shownOrders;  // empty: no window
    } cases[] = {
        {"WithoutJournal", false, {}},
        {"WithJournal", true, {"3561201987654321009"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        BatchShippingWindow batch(api_, [](const ConsignRequest&) { return ConsignOutcome{}; });
        // The window gets a plain pointer and the fixture keeps ownership. `batch` ends with each
        // pass of the loop, before TearDown closes the journal.
        if (each.journal) batch.SetJournal(journal_.get());
        batch.showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&batch));
        QPushButton* button = batch.Controls().recordsButton;
        EXPECT_EQ(button->objectName(), QStringLiteral("批量发货_发货记录_按扭"));
        EXPECT_EQ(button->text(), QStringLiteral("发货记录"));
        EXPECT_EQ(button->isEnabled(), each.journal);
        // Without a journal the button is disabled, so this click must open nothing.
        ClickThroughQueue(button);
        // The records window is a child of the batch window and is destroyed with it, so each case
        // starts with none open.
        auto* records = batch.findChild<JournalRecordsWindow*>();
        if (each.shownOrders.empty()) {
            EXPECT_EQ(records, nullptr);
            continue;
        }
        ASSERT_NE(records, nullptr);
        EXPECT_TRUE(records->isVisible());
        EXPECT_EQ(records->windowTitle(), QStringLiteral("发货记录"));
        std::vector<std::string> orders;
        for (const auto& row : Shown(records->Controls().rowList))
            orders.push_back(row[0]);
        EXPECT_EQ(orders, each.shownOrders);
        // A second click raises the same window.
        ClickThroughQueue(button);
        // Counting the children shows that the second click made no further window.
        EXPECT_EQ(batch.findChildren<JournalRecordsWindow*>().size(), 1);
    }
}

// After a box the window opened (the real message box, closed by a click on
// its button) the records window is the active one again, in front of the
// batch-shipping window that owns it.
TEST_F(RecordsButtonTest, StaysInFrontAfterTheBoxesItOpens) {
    Place("3561201987654321009", "周八", std::time(nullptr) - kHour);
    const fs::path csv = run_.Path() / "记录.csv";
    const struct {
        const char* name;
        const char* search;  // typed before 导出
        QString said;
    } cases[] = {
        {"export_done", "", QStringLiteral("导出完成：") + QString::fromStdString(csv.string())},
        {"nothing_to_export", "0000", QStringLiteral("暂无记录可导出")},
    };
    // An empty search leaves the order placed an hour ago, so there is a row to export. "0000"
    // does not occur in its number, so the list is empty and the export ends in the other message
    // without asking for a path.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        BatchShippingWindow batch(api_, [](const ConsignRequest&) { return ConsignOutcome{}; });
        batch.SetJournal(journal_.get());
        batch.showNormal();
        // Waits for activation and not just exposure, since the test is about which window is
        // active; the clicks must start from a settled state.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&batch));
        ClickThroughQueue(batch.Controls().recordsButton);
        auto* records = batch.findChild<JournalRecordsWindow*>();
        ASSERT_NE(records, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(records));
        records->SetAskExportPath(
            [&](const QString&) { return QString::fromStdString(csv.string()); });
        QTest::keyClicks(records->Controls().searchBox, QString::fromLatin1(each.search));
        ClickThroughQueue(records->Controls().queryButton);

        // The program's own message boxes from here on.
        MessageBoxNotifier boxes;
        // From here messages open real boxes instead of going to the fixture's recorder. It is
        // declared after `boxes`, so it is gone before the notifier it refers to.
        ScopedNotifier shown(boxes);
        QString text;
        // Must be arranged before the export click: the box runs its own event loop inside that
        // click, and the lines after the click are reached only once the box has closed.
        test::WhenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            // The qualified name picks the shared helper; the unqualified one is this file's own
            // version, which posts to the window.
            test::ClickThroughQueue(box->button(QMessageBox::Ok));
        });
        ClickThroughQueue(records->Controls().exportButton);
        // Gives the change of active window that follows the closing box another turn of the queue
        // before it is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(text, each.said);
        EXPECT_EQ(QApplication::activeWindow(), records)
            << (QApplication::activeWindow()
                    ? QApplication::activeWindow()->objectName().toStdString()
                    : std::string("none"));
        // Checks the same at the level of native windows: keyboard focus must be back on the
        // records window, not on the batch window that owns it.
        EXPECT_EQ(QGuiApplication::focusWindow(), records->windowHandle());
    }
}

}  // namespace
}  // namespace tovanu
