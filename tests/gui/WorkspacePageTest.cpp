// The workspace page on the real widgets against the member-site simulator.
#include "workspace/ui/WorkspacePage.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "FakeBrowserPane.h"
#include "GuiTestSupport.h"
#include "app/ProcessObjects.h"
#include "app/Program.h"
#include "data/Charset.h"
#include "gui/GuiPumpHooks.h"
#include "gui/QtText.h"
#include "gui/StartupSequence.h"
#include "gui/StopPanel.h"
#include "http/TransportSettings.h"
#include "settings/RememberedLogin.h"
#include "settings/SettingsFiles.h"
#include "sim/HoldDeadline.h"
#include "sim/Simulator.h"
#include "workspace/PriceLabel.h"

namespace tovanu {
namespace {

using charset::Gbk;
using test::FakeBrowserPane;
using test::RecordingNotifier;
using test::TempRunDirectory;

// Messages and table cells are held in GBK while this source is UTF-8, so expected texts are
// converted here before a whole list is compared at once.
std::vector<std::string> Texts(std::initializer_list<const char*> utf8) {
    std::vector<std::string> texts;
    for (const char* text : utf8)
        texts.push_back(Gbk(text));
    return texts;
}

class Workspace : public ::testing::Test {
protected:
    explicit Workspace(std::string domain = {}) {
        EXPECT_TRUE(sim_.Start());
        PrepareRunDirectory(run_.Path());
        objects_.siteDomain = domain.empty() ? sim_.MemberDomain() : domain;
        program_ = std::make_unique<Program>(
            objects_, run_.Path(),
            [this](QWidget* parent) {
                pane_ = new FakeBrowserPane(parent);
                return pane_;
            },
            ProgramHooks{[this](const QString& name) {
                proposedNames_.push_back(name);
                return savePath_;
            }});
        // Orders are stamped by the test's clock, read in China's time.
        setenv("TZ", "CST-8", 1);
        tzset();
        Page().SetClock([this] { return now_; });
        // Input goes through the window system's queue: the window is up.
        program_->Window().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&program_->Window()));
    }

    const MainWindowControls& C() { return program_->Window().Controls(); }
    WorkspacePage& Page() { return program_->Workspace(); }
    std::string Box() { return Page().BoxText(); }
    void SetBox(std::string_view utf8) { C().addressBox->setPlainText(QString::fromUtf8(utf8)); }

    void LogIn() {
        C().accountBox->setText(QStringLiteral("demo"));
        C().passwordBox->setText(QStringLiteral("demo123"));
        test::ClickThroughQueue(C().loginButton);
        ASSERT_EQ(notes_.messages, Texts({"用户登陆成功"}));
        notes_.messages.clear();
    }
    void Check() { test::ClickThroughQueue(C().checkButton); }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        for (int row = 0; row < Page().Rows().rowCount(); ++row)
            cells.push_back(Page().Rows().CellText(row, column));
        return cells;
    }

    GuiPumpHooks hooks_;
    sim::Simulator sim_;
    TempRunDirectory run_;
    RecordingNotifier notes_;
    ScopedNotifier scoped_{notes_};
    ProcessObjects objects_;
    FakeBrowserPane* pane_ = nullptr;
    QString savePath_;
    std::vector<QString> proposedNames_;
    std::unique_ptr<Program> program_;
    // Half a minute ahead of the system clock, which the simulated site
    // keeps: its order times stay within the minute the page looks back,
    // and a time the page names from its own records is this clock's.
    std::int64_t now_ = static_cast<std::int64_t>(std::time(nullptr)) + 30;
};

// Three shapes of valid input. The first has a space inside the street, which the check joins to
// 文三路100号. The second has no order number and one comma too many at its end. The third uses
// full-width commas and the short order number 7.
const char kThreeLines[] =
    "张三,13800138000,浙江省 杭州市 西湖区 文三路 100号,3561201987654321001\n"
    "李四,13900139000,江苏省 南京市 鼓楼区 中山路1号,,\n"
    "王五，13700137000，上海市 上海市 黄浦区 南京路2号，7\n";

TEST_F(Workspace, LoginFillsLabelsAndListsThenLogsTheMemberCentreIn) {
    C().rememberPassword->setChecked(true);
    LogIn();
    EXPECT_EQ(ToGbk(C().levelValue->text()), Gbk("普通会员"));
    EXPECT_EQ(C().balanceValue->text(), QStringLiteral("500.00"));

    // Item data is the 1-based record index; lipin_in / address_in preselect.
    ASSERT_EQ(C().giftList->count(), 3);
    ASSERT_EQ(objects_.giftRecords.size(), 3u);
    // The stored number is one more than the position in giftRecords: entry 1 carries 2 and
    // belongs to giftRecords[1], the record with item_id 12 that the order test later finds at the
    // site.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(C().giftList->itemData(i).toInt(), i + 1);
    EXPECT_EQ(C().giftList->currentIndex(), 1);
    EXPECT_EQ(C().giftList->itemText(1), QStringLiteral("抽纸(单包)"));
    EXPECT_NE(objects_.giftRecords[1].find("\"item_id\":\"12\""), std::string::npos);
    EXPECT_EQ(C().giftPrice->text(), QStringLiteral("当前礼品单价:2.00元"));
    EXPECT_EQ(C().giftOrigin->text(), QStringLiteral("广东省 广州市 白云区"));
    ASSERT_EQ(C().senderList->count(), 2);
    EXPECT_EQ(C().senderList->currentIndex(), 1);
    EXPECT_EQ(C().senderList->itemText(1),
              QStringLiteral("杭州发货点,13800000002,浙江省 杭州市 西湖区 文三路100号,310000"));

    // Cookies cleared before the in-page POST, with its four headers in order.
    const std::string root = "http://" + sim_.MemberDomain();
    ASSERT_GE(pane_->calls.size(), 2u);
    EXPECT_EQ(pane_->calls[pane_->calls.size() - 2], "clear");
    EXPECT_EQ(pane_->calls.back(), "post " + root + "/Login/index.html");
    const BrowserHeaders headers{
        {"Accept", "application/json, text/javascript, */*; q=0.01"},
        {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
        {"User-Agent",
         "Mozilla/5.0 (iPhone; CPU iPhone OS 9_3_2 like Mac OS X) AppleWebKit/601.1.46 (KHTML, "
         "like Gecko) Mobile/13F69"},
        {"Cookie", ""}};
    EXPECT_EQ(pane_->postHeaders, headers);
    EXPECT_EQ(pane_->postBody, "username=demo&password=demo123");
    // Whatever the POST's result, the pane opens the site root afterwards.
    pane_->postDone(0, "");
    // Until postDone ran, the POST was the last recorded call, so this navigation comes from the
    // POST's completion and not from the login click itself.
    EXPECT_EQ(pane_->calls.back(), "navigate " + root);

    // Read afresh from the settings file, so the check covers what reached the disk and not just
    // the state of the check box.
    RememberedLogin stored = LoadRememberedLogin(ProfileFile(LoginSettingsPath(run_.Path())));
    EXPECT_TRUE(stored.remember);
    EXPECT_EQ(stored.loginName, "demo");
    EXPECT_EQ(stored.password, "demo123");

    // A second login without 记住密码 clears the stored login and refills.
    C().rememberPassword->setChecked(false);
    LogIn();
    // Still 3 and not 6: the refill replaces the entries of the first login instead of adding to
    // them.
    EXPECT_EQ(C().giftList->count(), 3);
    stored = LoadRememberedLogin(ProfileFile(LoginSettingsPath(run_.Path())));
    EXPECT_FALSE(stored.remember);
    EXPECT_EQ(stored.password, "");
}

// On a maximised window of a 1366x768 screen the checked list's columns
// hold their texts whole; the sender drop-down, narrower than its entries,
// shows the chosen one shortened in its middle, whole in its tooltip, and
// opens wide enough for them.
TEST_F(Workspace, MaximisedListAndSenderDropDownShowTheirTextsWhole) {
    LogIn();
    program_->Window().show();
    // The maximised state is dropped first, so that the size set on the next line holds instead of
    // the one the platform gives a maximised window.
    program_->Window().setWindowState(Qt::WindowNoState);
    program_->Window().resize(1366, 740);
    SetBox(
        "张三,13800138000,浙江省 杭州市 西湖区 文三路100号西溪谷A座,3561201987654321001\n"
        "李四,13900139000,江苏省 南京市 鼓楼区 中山路1号,,\n");
    test::ClickThroughQueue(C().checkButton);
    ASSERT_EQ(Page().Rows().rowCount(), 2);
    // Lets pending layout work finish, since the column widths are measured next.
    QApplication::processEvents();

    QTreeView* list = C().checkedList;
    // Qt's item views keep the focus frame margin plus one pixel free on both sides of a text.
    // With a metric of 2 that makes 2 * (2 + 1) = 6 pixels which the text cannot use.
    const int margins =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    struct Cell {
        const char* name;
        int column;
        const char* text;
    } cells[] = {
        {"电话", 2, "13800138000"},
        {"详细地址", 6, "文三路100号西溪谷A座"},
        {"订单编号", 7, "3561201987654321001"},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        EXPECT_LE(list->fontMetrics().horizontalAdvance(QString::fromUtf8(cell.text)),
                  list->header()->sectionSize(cell.column) - margins);
    }

    const QString sender =
        QStringLiteral("杭州发货点,13800000002,浙江省 杭州市 西湖区 文三路100号,310000");
    ASSERT_EQ(C().senderList->currentText(), sender);
    EXPECT_EQ(C().senderList->toolTip(), sender);
    // The closed box shows the entry shortened in its middle, as Qt shortens
    // it: the same picture as a plain box of that size holding Qt's
    // middle-elided text.
    QComboBox plain(C().senderList->parentWidget());
    // The comparison box has the same parent and geometry as the real one, so it inherits the same
    // font and style and any difference in the pictures comes from the text.
    plain.setGeometry(C().senderList->geometry());
    // The style is asked for the part of the box left for text once frame and arrow are taken off.
    // That width, not the width of the whole box, decides where the text is shortened.
    QStyleOptionComboBox field;
    field.initFrom(&plain);
    const int room =
        plain.style()
            ->subControlRect(QStyle::CC_ComboBox, &field, QStyle::SC_ComboBoxEditField, &plain)
            .width();
    const QString shortened = plain.fontMetrics().elidedText(sender, Qt::ElideMiddle, room);
    // If the text fitted whole, the picture comparison below would pass without showing any
    // shortening, so the test stops here in that case.
    ASSERT_NE(shortened, sender);
    plain.addItem(shortened);
    plain.show();
    EXPECT_EQ(C().senderList->grab().toImage(), plain.grab().toImage()) << shortened.toStdString();
    test::ClickThroughQueue(C().senderList);
    QAbstractItemView* popup = C().senderList->view();
    ASSERT_TRUE(popup->isVisible());
    // Row 1 is the chosen sender. Its row in the open list has to hold the full text plus the
    // margins, although the closed box cannot.
    const QRect entry = popup->visualRect(C().senderList->model()->index(1, 0));
    EXPECT_LE(popup->fontMetrics().horizontalAdvance(sender), entry.width() - margins);
    C().senderList->hidePopup();
}

// The checked list's rows come from the page: eight columns with their
// captions, the design width of 100 while empty (the last column takes the
// rest).
TEST_F(Workspace, CheckedListHasItsEightColumns) {
    QTreeView* list = C().checkedList;
    ASSERT_EQ(list->model(), &Page().Rows());
    ASSERT_EQ(list->model()->columnCount(), 8);
    const QStringList headers{"序号(点击反选)", "姓名",    "电话", "省", "市", "区",
                              "详细地址",       "订单编号"};
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
        if (column < 7) {
            EXPECT_EQ(list->columnWidth(column), 100);
        }
    }
    EXPECT_GE(list->columnWidth(7), 100);
}

// The shop-login window, opened by its button through the program's
// wiring, has a Chinese title.
TEST_F(Workspace, ShopLoginWindowHasAChineseTitle) {
    QString title;
    // Registered before the click, because a modal window keeps the click's handler waiting until
    // it is closed. The callback notes the title and then closes the window, which lets the test
    // go on.
    test::WhenModalShown([&](QWidget* modal) {
        title = modal->windowTitle();
        modal->close();
    });
    test::ClickThroughQueue(C().shopLoginButton);
    EXPECT_EQ(title, QStringLiteral("店铺登陆"));
}

TEST_F(Workspace, FailedLoginsChangeNothing) {
    LogIn();
    const QString balance = C().balanceValue->text();
    C().passwordBox->setText(QStringLiteral("wrong"));
    test::ClickThroughQueue(C().loginButton);
    EXPECT_EQ(notes_.messages, Texts({"用户登陆失败"}));
    EXPECT_EQ(C().balanceValue->text(), balance);
    EXPECT_EQ(C().giftList->count(), 3);
}

class UnreachableWorkspace : public Workspace {
protected:
    // A loopback port on which no server is expected, so connections fail at once instead of
    // running into a timeout. The base class still starts the simulator, but the program is not
    // given its address.
    UnreachableWorkspace() : Workspace("127.0.0.1:1") {}
};

// Each request to a member site that does not answer names the cause,
// after the text the message had before.
TEST_F(UnreachableWorkspace, EveryMessageNamesTheSiteThatDoesNotAnswer) {
    C().accountBox->setText(QStringLiteral("demo"));
    C().orderNumbersBox->setPlainText(QStringLiteral("3561201987654321001"));
    const struct {
        const char* name;
        std::function<void()> act;
        const char* message;
    } cases[] = {
        {"Login", [&] { test::ClickThroughQueue(C().loginButton); },
         "用户登陆失败\n会员站没有回应，请检查网络"},
        {"GiftList", [&] { Page().FillGiftList(); },
         "礼品列表获取失败\n会员站没有回应，请检查网络"},
        {"SenderList", [&] { Page().FillSenderList(); },
         "发货地址获取失败\n会员站没有回应，请检查网络"},
        {"Lookup",
         [&] {
             test::ClickThroughQueue(C().orderLookupToggle);
             test::ClickThroughQueue(C().orderLookupButton);
         },
         "会员站没有回应，请检查网络后重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notes_.messages.clear();
        c.act();
        EXPECT_EQ(notes_.messages, Texts({c.message}));
    }
    EXPECT_EQ(C().levelValue->text(), QString());
}

// The refusals come in a fixed order: gift first, then sender, then the address lines. Each step
// below removes one obstacle to reach the next message.
TEST_F(Workspace, CheckingRefusesWithoutSelectionsAndStopsAtTheFirstBadLine) {
    SetBox(kThreeLines);
    Check();
    EXPECT_EQ(notes_.messages, Texts({"请先选择礼品，如果没有礼品请确认有进行登陆"}));
    notes_.messages.clear();
    LogIn();
    notes_.messages.clear();
    // Login has preselected both lists. Taking away just the sender shows that its check comes
    // after the gift's.
    C().senderList->setCurrentIndex(-1);
    Check();
    EXPECT_EQ(notes_.messages, Texts({"请先选择发货地址，如果没有发货地址可去网页版进行设置"}));
    C().senderList->setCurrentIndex(0);
    notes_.messages.clear();

    // Blank lines and lines of spaces are skipped. Line b has three address parts (p c d) where
    // four are needed, so the check stops there: row a stays, and c is not read although it is
    // valid.
    SetBox("a,1,p c d s,1\n\n  \nb,2,p c d,2\nc,3,p c d s,3");
    Check();
    EXPECT_EQ(notes_.messages, std::vector<std::string>{Gbk("地址空格不对:") + "b,2,p c d,2"});
    EXPECT_EQ(Column(1), (std::vector<std::string>{"a"}));

    notes_.messages.clear();
    SetBox(kThreeLines);
    Check();
    EXPECT_TRUE(notes_.messages.empty());
    // Numbering starts again at 1, so row a from the stopped check has been replaced and not added
    // to.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Column(6)[0], Gbk("文三路100号"));
    EXPECT_EQ(Column(1)[2], Gbk("王五"));
    // The box now holds ASCII commas and is trimmed.
    EXPECT_EQ(Box().find(Gbk("，")), std::string::npos);
    // 2.00 per parcel times 3 rows gives 6. The unit price is shown with two decimals, while the
    // total drops trailing zeros, so 1.50 times 3 is shown as 4.5 further down.
    EXPECT_EQ(C().giftPrice->text(),
              QStringLiteral("当前礼品单价:2.00元，需【2.00元/单】*【3单】=【6】元"));
    // Picking a gift recomputes with the same rows.
    ASSERT_EQ(C().giftList->currentIndex(), 1);
    // One step up from entry 1 selects entry 0, the gift at 1.50, and the label follows without
    // another check.
    test::KeyThroughQueue(C().giftList, Qt::Key_Up);
    EXPECT_EQ(C().giftPrice->text(),
              QStringLiteral("当前礼品单价:1.50元，需【1.50元/单】*【3单】=【4.5】元"));
}

// The box is refilled while the check runs; it ends with the text checked,
// also when a character that GBK cannot hold is read as "?".
TEST_F(Workspace, CheckingLeavesTheCheckedTextInTheBox) {
    LogIn();
    struct Case {
        const char* name;
        std::u16string box, after;
        std::string firstName;
    } cases[] = {
        {"full-width commas and spaces at the ends",
         u"\u3000 张三，13800138000，浙江省 杭州市 西湖区 文三路100号，310000 \u3000",
         u"张三,13800138000,浙江省 杭州市 西湖区 文三路100号,310000", "张三"},
        {"nothing to change", u"李四,13900139000,浙江省 杭州市 西湖区 文三路1号,310000\n",
         u"李四,13900139000,浙江省 杭州市 西湖区 文三路1号,310000\n", "李四"},
        {"a character outside GBK, nothing else to change",
         u"王\U0001F600,13900139000,浙江省 杭州市 西湖区 文三路1号,310000",
         u"王\U0001F600,13900139000,浙江省 杭州市 西湖区 文三路1号,310000", "王??"},
        {"a character outside GBK among full-width commas",
         u"王\U0001F600，13900139000，浙江省 杭州市 西湖区 文三路1号，310000",
         u"王??,13900139000,浙江省 杭州市 西湖区 文三路1号,310000", "王??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C().addressBox->setPlainText(QString::fromStdU16String(c.box));
        // setPlainText leaves the caret at 0, which is also where a rewrite puts it. Moving it to
        // the end first makes the two outcomes distinguishable.
        C().addressBox->moveCursor(QTextCursor::End);
        Check();
        EXPECT_EQ(C().addressBox->toPlainText().toStdU16String(), c.after);
        EXPECT_EQ(Column(1), std::vector<std::string>{Gbk(c.firstName)});
        // A rewritten box shows its start; an untouched one keeps the caret.
        EXPECT_EQ(C().addressBox->textCursor().position(),
                  c.box == c.after ? static_cast<int>(c.after.size()) : 0);
    }
}

TEST_F(Workspace, HeaderInvertsChecksAndDeleteRenumbersAndRewritesTheBox) {
    LogIn();
    SetBox(kThreeLines);
    Check();
    RecipientListModel& rows = Page().Rows();
    rows.SetChecked(1, false);
    QHeaderView* header = C().checkedList->header();
    // Gives the middle of a column's header in the header viewport's own coordinates. With
    // unscrolled columns 100 wide, column 1 starts at 100 and is clicked at x = 150.
    const auto section = [header](int column) {
        return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                      header->height() / 2);
    };
    test::ClickThroughQueue(header->viewport(), section(1));  // other columns: nothing
    EXPECT_EQ(rows.CheckedStates(), (std::vector<bool>{true, false, true}));
    test::ClickThroughQueue(header->viewport(), section(0));
    EXPECT_EQ(rows.CheckedStates(), (std::vector<bool>{false, true, false}));
    test::ClickThroughQueue(header->viewport(), section(0));
    EXPECT_EQ(rows.CheckedStates(), (std::vector<bool>{true, false, true}));

    // Selection is separate from the check marks.
    C().checkedList->selectionModel()->select(
        rows.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Action 0 of the menu deletes the selected row. Row 1 is selected but unticked at this point,
    // and it is the one that goes, while the ticked rows 0 and 2 stay.
    test::ChooseFromContextMenu(C().checkedList->viewport(),
                                C().checkedList->visualRect(rows.index(1, 1)).center(), 0);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{Gbk("张三"), Gbk("王五")}));
    // The box is rebuilt from the rows and not edited in place: the street has lost its inner
    // space, the commas are ASCII and each line ends in CR LF.
    EXPECT_EQ(Box(), Gbk("张三,13800138000,浙江省 杭州市 西湖区 文三路100号,3561201987654321001\r\n"
                         "王五,13700137000,上海市 上海市 黄浦区 南京路2号,7\r\n"));
    EXPECT_EQ(C().giftPrice->text(),
              QStringLiteral("当前礼品单价:2.00元，需【2.00元/单】*【2单】=【4】元"));
}

TEST_F(Workspace, OrderSendsCheckedRowsKeepsUntickedOnesAndOpensBatchShipping) {
    LogIn();
    test::ClickThroughQueue(C().placeOrderButton);
    EXPECT_EQ(notes_.messages, Texts({"请先检测地址"}));
    notes_.messages.clear();

    SetBox(kThreeLines);
    Check();
    Page().Rows().SetChecked(1, false);
    test::ClickThroughQueue(C().placeOrderButton);
    const std::vector<sim::GiftOrder> orders = sim_.Member().Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].recName, "张三");  // the site keeps UTF-8
    EXPECT_EQ(orders[0].recAddress, "文三路100号");
    EXPECT_EQ(orders[0].recZipcode, "3561201987654321001");
    EXPECT_EQ(orders[0].giftTypeId, "12");
    EXPECT_EQ(orders[0].senderAddressId, "102");
    EXPECT_EQ(orders[1].recName, "王五");
    // The site's message with the unticked row kept, then the batch
    // window's own check (no shop yet).
    EXPECT_EQ(notes_.messages,
              Texts({"下单成功，共2单，扣除4.00元，余额496.00元（1行未勾选，已留在地址框）",
                     "请先登陆店铺。"}));
    EXPECT_EQ(sim_.Member().FindMember(sim::kDemoUserName)->balance, 50000 - 2 * 200);
    EXPECT_EQ(C().balanceValue->text(), QStringLiteral("496.00"));
    // The ordered rows go; the unticked one stays, unticked, in the list and the box.
    ASSERT_EQ(Page().Rows().rowCount(), 1);
    EXPECT_EQ(Page().Rows().CheckedStates(), std::vector<bool>{false});
    EXPECT_EQ(Box(), Gbk("李四,13900139000,江苏省 南京市 鼓楼区 中山路1号,\r\n"));
    // The price label follows the list: nothing ticked is left.
    EXPECT_EQ(C().giftPrice->text(),
              QStringLiteral("当前礼品单价:2.00元，需【2.00元/单】*【0单】=【0】元"));
}

// After an order the member centre (its order list, its balance) loads
// again the next time its tab is shown, not before.
TEST_F(Workspace, AfterAnOrderTheMemberCentreReloadsWhenItsTabIsShown) {
    program_->Window().show();
    LogIn();
    SetBox(kThreeLines);
    Check();
    // Drops the calls made by the login, so that whatever is recorded from here on was caused by
    // the order or by the tab.
    pane_->calls.clear();
    test::ClickThroughQueue(C().placeOrderButton);
    ASSERT_EQ(sim_.Member().Orders().size(), 3u);
    EXPECT_TRUE(pane_->calls.empty());
    QTabBar* tabs = C().tabs->tabBar();
    test::ClickThroughQueue(tabs, tabs->tabRect(1).center());
    ASSERT_EQ(C().tabs->currentIndex(), 1);
    EXPECT_EQ(pane_->calls, std::vector<std::string>{"navigate http://" + sim_.MemberDomain()});
}

TEST_F(Workspace, FailedOrUnansweredOrderKeepsTheRowsAndTheBox) {
    LogIn();
    SetBox(kThreeLines);
    Check();
    const std::string box = Box();

    sim_.Member().SetBalance(sim::kDemoUserName, 0);
    test::ClickThroughQueue(C().placeOrderButton);
    ASSERT_EQ(notes_.messages.size(), 1u);
    EXPECT_NE(charset::GbkToUtf8(notes_.messages[0]).find("余额"), std::string::npos);
    EXPECT_EQ(Page().Rows().rowCount(), 3);
    EXPECT_EQ(Box(), box);

    // The check for orders from elsewhere gets no answer in time: the seller
    // is told so and goes on. The site then takes and charges the order, but
    // its answer never comes back.
    notes_.messages.clear();
    notes_.answer = true;
    sim_.Member().SetBalance(sim::kDemoUserName, 50000);
    const TransportSettings::Timeouts saved = TransportSettings::InetDefaults();
    TransportSettings::SetInetDefaults({std::chrono::milliseconds(2000), std::chrono::seconds(1)});
    sim_.Member().SetApiDelay(std::chrono::minutes(10));
    notes_.onAsk = [this] {
        sim_.Member().SetApiDelay(std::chrono::milliseconds(0));
        sim_.Member().DropRepliesAfterHandling("/Api/immediately_order", 1);
    };
    test::ClickThroughQueue(C().placeOrderButton);
    notes_.onAsk = nullptr;
    TransportSettings::SetInetDefaults(saved);
    EXPECT_EQ(notes_.questions, Texts({"会员站没有回应，无法核对其他电脑下过的礼品，仍然下单？"}));
    ASSERT_EQ(notes_.messages.size(), 1u);
    EXPECT_NE(charset::GbkToUtf8(notes_.messages[0]).find("下单结果未知"), std::string::npos);
    EXPECT_EQ(Page().Rows().rowCount(), 3);
    EXPECT_EQ(Box(), box);
    ASSERT_EQ(sim_.Member().Orders().size(), 3u);
    EXPECT_EQ(sim_.Member().FindMember(sim::kDemoUserName)->balance, 50000 - 3 * 200);

    // A second click names every row before paying again; "否" sends nothing.
    notes_.questions.clear();
    notes_.messages.clear();
    notes_.answer = false;
    test::ClickThroughQueue(C().placeOrderButton);
    const auto sent = program_->Journal()->LatestGiftOrder("3561201987654321001");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->state, GiftOrderState::kPlaced);
    EXPECT_EQ(sent->sentAt, now_) << "stamped by the page's clock";
    // The minute of the test's clock, as the question names it.
    const std::time_t at = static_cast<std::time_t>(now_);
    std::tm local{};
    localtime_r(&at, &local);
    char minute[16];
    std::strftime(minute, sizeof minute, "%m-%d %H:%M", &local);
    const std::string t = minute;
    EXPECT_EQ(notes_.questions,
              Texts({("第 1 行的订单 3561…001 已于 " + t + " 下过礼品；第 2 行的收件人 李四 已于 " +
                      t + " 下过礼品；第 3 行的收件人 王五 已于 " + t + " 下过礼品，仍然下单？")
                         .c_str()}));
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_EQ(sim_.Member().Orders().size(), 3u);
}

// The label shows what an order would charge: the ticked rows, following
// each tick; after the order the balance is the site's figure.
TEST_F(Workspace, PriceLabelCountsTickedRowsAndTheBalanceFollowsTheOrder) {
    LogIn();
    SetBox(kThreeLines);
    Check();
    EXPECT_EQ(C().giftPrice->text(),
              QStringLiteral("当前礼品单价:2.00元，需【2.00元/单】*【3单】=【6】元"));
    // The seller unticks the second row with the space bar.
    C().checkedList->setCurrentIndex(Page().Rows().index(1, 0));
    QCoreApplication::postEvent(
        C().checkedList, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::postEvent(
        C().checkedList, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::sendPostedEvents(C().checkedList);
    ASSERT_EQ(Page().Rows().CheckedStates(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(C().giftPrice->text(),
              QStringLiteral("当前礼品单价:2.00元，需【2.00元/单】*【2单】=【4】元"));

    test::ClickThroughQueue(C().placeOrderButton);
    ASSERT_EQ(sim_.Member().Orders().size(), 2u);
    EXPECT_EQ(notes_.messages,
              Texts({"下单成功，共2单，扣除4.00元，余额496.00元（1行未勾选，已留在地址框）",
                     "请先登陆店铺。"}));
    EXPECT_EQ(C().balanceValue->text(), QStringLiteral("496.00"));
    // A picture of the window after the order goes to test-output/.
    program_->Window().show();
    program_->Window().setWindowState(Qt::WindowNoState);
    program_->Window().resize(1366, 740);
    QApplication::processEvents();
    const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(output);
    EXPECT_TRUE(program_->Window().grab().save(output + "/main-window-after-order.png", "PNG"));
}

TEST_F(Workspace, RepeatedRowsAreMarkedAndOrderedOnlyAfterAYes) {
    LogIn();
    SetBox(
        "张三,13800138000,浙江省 杭州市 西湖区 文三路 100号,3561201987654321001\n"
        "李四,13900139000,江苏省 南京市 鼓楼区 中山路1号,3561201987654321002\n"
        "王五,13700137000,上海市 上海市 黄浦区 南京路2号,3561201987654321001\n"
        "李四,13900139000,江苏省 南京市 鼓楼区 中山路 1号,3561201987654321003\n");
    Check();
    RecipientListModel& rows = Page().Rows();
    ASSERT_EQ(rows.rowCount(), 4);
    const auto tip = [&rows](int row) {
        return rows.data(rows.index(row, 1), Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(tip(0), QString());
    EXPECT_FALSE(rows.data(rows.index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(tip(2), QStringLiteral("与第 1 行重复"));
    EXPECT_EQ(tip(3), QStringLiteral("与第 2 行重复"));
    EXPECT_TRUE(rows.data(rows.index(3, 1), Qt::BackgroundRole).isValid());
    // A picture of the shaded rows goes to test-output/.
    program_->Window().show();
    program_->Window().setWindowState(Qt::WindowNoState);
    program_->Window().resize(1280, 760);
    const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(output);
    EXPECT_TRUE(C().tabs->grab().save(output + "/workspace-repeated-rows.png", "PNG"));

    // "No" sends nothing and keeps everything for a fix.
    const std::string box = Box();
    test::ClickThroughQueue(C().placeOrderButton);
    EXPECT_EQ(notes_.questions, Texts({"第 3 行与第 1 行重复，第 4 行与第 2 行重复，仍然下单？"}));
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_TRUE(sim_.Member().Orders().empty());
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(Box(), box);

    // Only the ticked rows count: with row 3 unticked, one pair is left.
    notes_.questions.clear();
    rows.SetChecked(2, false);
    notes_.answer = true;
    test::ClickThroughQueue(C().placeOrderButton);
    EXPECT_EQ(notes_.questions, Texts({"第 4 行与第 2 行重复，仍然下单？"}));
    const std::vector<sim::GiftOrder> orders = sim_.Member().Orders();
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[2].recName, "李四");
    // The unticked row 3 stays for later; the ordered ones go.
    EXPECT_EQ(rows.rowCount(), 1);
}

TEST_F(Workspace, DeletingTheRepeatClearsTheMarkAndTheQuestion) {
    LogIn();
    SetBox(
        "张三,13800138000,浙江省 杭州市 西湖区 文三路 100号,3561201987654321001\n"
        "王五,13700137000,上海市 上海市 黄浦区 南京路2号,3561201987654321001\n");
    Check();
    RecipientListModel& rows = Page().Rows();
    EXPECT_EQ(rows.DuplicateOf(1), 0);
    C().checkedList->selectionModel()->select(
        rows.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    test::ChooseFromContextMenu(C().checkedList->viewport(),
                                C().checkedList->visualRect(rows.index(1, 1)).center(), 0);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.DuplicateOf(0), -1);
    test::ClickThroughQueue(C().placeOrderButton);
    EXPECT_TRUE(notes_.questions.empty());
    EXPECT_EQ(sim_.Member().Orders().size(), 1u);
}

// The member site holds the lookup's reply back: "停止" on the request
// panel, clicked through the window system's queue while the request
// waits, cuts it off (the site saw the connection closed and handled
// nothing), and the box stays as it was. "登陆" does nothing meanwhile.
TEST_F(Workspace, StopOnTheRequestPanelCutsAHungLookupOff) {
    LogIn();
    program_->Window().show();
    SetBox("kept line");
    C().orderNumbersBox->setPlainText(QStringLiteral("3561201987654321002"));
    sim_.Member().SetApiDelay(std::chrono::hours(1));
    int logins = 0;
    QObject::connect(C().loginButton, &QPushButton::clicked, [&] { ++logins; });
    // The outcome must come while the site still holds the reply: two
    // seconds after the click it lets the reply go.
    sim::HoldDeadline holdDeadline(
        [&] { sim_.Member().SetApiDelay(std::chrono::milliseconds(0)); });
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        StopPanel* panel = Page().RequestPanel();
        if (!panel->isVisible()) return;
        timer.stop();
        test::QueueClick(C().loginButton);
        test::QueueClick(panel->StopButton());
        holdDeadline.Arm();
    });
    timer.start();
    test::ClickThroughQueue(C().orderLookupToggle);
    ASSERT_FALSE(C().orderLookupGroup->isHidden());
    test::ClickThroughQueue(C().orderLookupButton);
    holdDeadline.Disarm();
    ASSERT_TRUE(holdDeadline.Armed());
    ASSERT_FALSE(holdDeadline.Released())
        << "the lookup ended only once the site let the held reply go";
    EXPECT_EQ(notes_.messages, Texts({"已停止查询"}));
    EXPECT_EQ(logins, 0);
    EXPECT_FALSE(Page().RequestPanel()->isVisible());
    EXPECT_EQ(Box(), "kept line");
    bool closed = false;
    for (int i = 0; i < 5000 && !closed; ++i) {
        const auto lookups = sim_.Requests().ForPath("/Api/order_sn");
        closed = !lookups.empty() && lookups.back().closedBeforeReply;
        if (!closed) QTest::qWait(2);
    }
    EXPECT_TRUE(closed);
    sim_.Member().SetApiDelay(std::chrono::milliseconds(0));
}

// The member site stops answering one kind of request. The click that
// asks for it goes through the window system's queue; the request panel
// tells how long the site has been silent, and "停止", clicked through the
// queue while the site still holds the reply, ends the wait: the request
// that would follow never leaves and nothing is ordered. With an earlier
// placement whose answer was lost, the check first asks the site about
// that one; the stop leaves it unknown.
enum class Act { kLogin, kPlaceOrder, kBatchShipping };

struct FrozenCase {
    const char* name;
    Act act;
    const char* heldPath;  // the request the site holds
    const char* unasked;   // the request that would follow; nullptr: none
    std::vector<const char*> messages;
    int gifts, senders;  // items of the two lists afterwards
    bool earlierUnknown = false;
};

void PrintTo(const FrozenCase& c, std::ostream* out) {
    *out << c.name;
}

class FrozenMemberSite : public Workspace, public ::testing::WithParamInterface<FrozenCase> {};

TEST_P(FrozenMemberSite, TheWaitShowsOnAPanelWhoseStopEndsIt) {
    const FrozenCase& c = GetParam();
    GuiPumpHooks hooks;
    program_->Window().show();
    QPushButton* button = C().loginButton;
    if (c.act == Act::kLogin) {
        C().accountBox->setText(QStringLiteral("demo"));
        C().passwordBox->setText(QStringLiteral("demo123"));
    } else {
        LogIn();
        SetBox(kThreeLines);
        Check();
        button = c.act == Act::kPlaceOrder ? C().placeOrderButton : C().batchShippingButton;
        C().shopName->setText(QStringLiteral("店铺"));
    }
    if (c.earlierUnknown) {
        sim_.Member().DropRepliesAfterHandling("/Api/immediately_order", 1);
        QTest::mouseClick(C().placeOrderButton, Qt::LeftButton);
        ASSERT_EQ(sim_.Member().Orders().size(), 3u);
        notes_.messages.clear();
    }
    const std::size_t ordersBefore = sim_.Member().Orders().size();
    const std::size_t placementsBefore = sim_.Requests().ForPath("/Api/immediately_order").size();
    const std::size_t heldBefore = sim_.Requests().ForPath(c.heldPath).size();
    // Silence gives up after 15 seconds, the panel shows it after 5.
    const TransportSettings::Timeouts saved = TransportSettings::InetDefaults();
    TransportSettings::SetInetDefaults(
        {std::chrono::milliseconds(2000), std::chrono::seconds(15), std::chrono::seconds(30)});
    sim_.Member().SetApiDelay(std::chrono::hours(1), c.heldPath);

    QString notice;
    bool heldWhenStopped = false;
    QPointer<StopPanel> panel;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        panel = c.act == Act::kBatchShipping
                    ? program_->Window().findChild<StopPanel*>(QStringLiteral("批量发货_打开_进度"))
                    : Page().RequestPanel();
        if (!panel || !panel->isVisible()) return;
        if (!panel->Label()->text().contains(QStringLiteral("暂无应答"))) return;
        watch.stop();
        notice = panel->Label()->text();
        // The site logs a request once it is done with it.
        heldWhenStopped = sim_.Requests().ForPath(c.heldPath).size() == heldBefore;
        test::QueueClick(panel->StopButton());
    });
    bool windowOpened = false;
    QTimer modal;
    modal.setInterval(5);
    QObject::connect(&modal, &QTimer::timeout, [&] {
        if (QWidget* shown = QApplication::activeModalWidget()) {
            windowOpened = true;
            shown->close();
        }
    });
    // Connected after the window's own handler: called once that returned.
    bool handled = false;
    QObject::connect(button, &QPushButton::clicked, [&] { handled = true; });
    watch.start();
    modal.start();
    test::QueueClick(button);
    // The click's handler runs inside this wait.
    for (int i = 0; i < 100000 && !handled; ++i)
        QTest::qWait(1);
    modal.stop();
    TransportSettings::SetInetDefaults(saved);

    EXPECT_EQ(notice, QStringLiteral("会员站暂无应答，已等待5秒…"));
    EXPECT_TRUE(heldWhenStopped) << "the site still held the reply when 停止 came";
    std::vector<std::string> expected;
    for (const char* message : c.messages)
        expected.push_back(Gbk(message));
    EXPECT_EQ(notes_.messages, expected);
    EXPECT_TRUE(!panel || !panel->isVisible());
    EXPECT_FALSE(windowOpened);
    bool closed = false;
    for (int i = 0; i < 5000 && !closed; ++i) {
        const auto held = sim_.Requests().ForPath(c.heldPath);
        closed = held.size() > heldBefore && held.back().closedBeforeReply;
        if (!closed) QTest::qWait(2);
    }
    EXPECT_TRUE(closed) << "the held request was cut off";
    EXPECT_EQ(sim_.Requests().ForPath(c.heldPath).size(), heldBefore + 1);
    if (c.unasked) {
        EXPECT_TRUE(sim_.Requests().ForPath(c.unasked).empty()) << c.unasked;
    }
    EXPECT_EQ(sim_.Member().Orders().size(), ordersBefore);
    EXPECT_EQ(sim_.Requests().ForPath("/Api/immediately_order").size(), placementsBefore);
    const auto entry = program_->Journal()->LatestGiftOrder("3561201987654321001");
    if (c.earlierUnknown) {
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->state, GiftOrderState::kUnknown);
    } else {
        EXPECT_FALSE(entry);
    }
    EXPECT_EQ(C().giftList->count(), c.gifts);
    EXPECT_EQ(C().senderList->count(), c.senders);
    sim_.Member().SetApiDelay(std::chrono::milliseconds(0));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, FrozenMemberSite,
    ::testing::Values(
        FrozenCase{"Login", Act::kLogin, "/Api/userinfo", "/Api/lipin_info", {"已停止登陆"}, 0, 0},
        FrozenCase{"GiftList",
                   Act::kLogin,
                   "/Api/lipin_info",
                   "/Api/get_address",
                   {"用户登陆成功", "已停止获取礼品列表"},
                   0,
                   0},
        FrozenCase{"SenderList",
                   Act::kLogin,
                   "/Api/get_address",
                   nullptr,
                   {"用户登陆成功", "已停止获取发货地址"},
                   3,
                   0},
        FrozenCase{"CheckBeforeOrdering",
                   Act::kPlaceOrder,
                   "/Api/get_order",
                   nullptr,
                   {"已停止核对，未下单"},
                   3,
                   2},
        FrozenCase{"CheckOfAnUnknownPlacement",
                   Act::kPlaceOrder,
                   "/Api/get_order",
                   nullptr,
                   {"已停止核对，未下单"},
                   3,
                   2,
                   true},
        FrozenCase{"OpeningBatchShipping",
                   Act::kBatchShipping,
                   "/Api/get_order",
                   nullptr,
                   {"已停止打开批量发货"},
                   3,
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workspace, LookupReplacesTheBoxChecksItThenShowsTheSiteMessage) {
    LogIn();
    test::ClickThroughQueue(C().orderLookupToggle);
    EXPECT_FALSE(C().orderLookupGroup->isHidden());
    SetBox("bad line");
    C().orderNumbersBox->setPlainText(QStringLiteral("3561201987654321002\n3561201987654321003"));
    test::ClickThroughQueue(C().orderLookupButton);
    EXPECT_TRUE(C().orderLookupGroup->isHidden());
    ASSERT_EQ(notes_.messages.size(), 2u);
    EXPECT_EQ(notes_.messages[0], Gbk("地址逗号数量不对:") + "bad line");
    EXPECT_NE(Box().find(Gbk("韩梅梅")), std::string::npos);
    EXPECT_EQ(C().orderNumbersBox->toPlainText(),
              QStringLiteral("3561201987654321002\n3561201987654321003"));

    // Without the bad line every looked-up line becomes a row.
    notes_.messages.clear();
    SetBox("");
    test::ClickThroughQueue(C().orderLookupButton);
    ASSERT_EQ(notes_.messages.size(), 1u);
    EXPECT_EQ(Column(7), (std::vector<std::string>{"3561201987654321002", "3561201987654321003"}));
}

TEST_F(Workspace, BigPasteIsCheckedWhole) {
    LogIn();
    std::string text;
    // Name, phone and address are the same on all lines and just the order number differs, so the
    // size test also covers a list full of repeated recipients.
    for (int i = 0; i < 100000; ++i)
        text += "n,1,p c d s," + std::to_string(i) + "\n";
    SetBox(text);
    Check();
    EXPECT_TRUE(notes_.messages.empty());
    ASSERT_EQ(Page().Rows().rowCount(), 100000);
    // The last line carries order number 99999 and is shown as row 100000, because the loop counts
    // from 0 and the row numbers from 1.
    EXPECT_EQ(Page().Rows().CellText(99999, 0), "100000");
    EXPECT_EQ(Page().Rows().CellText(99999, 7), "99999");
}

}  // namespace
}  // namespace tovanu

namespace tovanu {
namespace {

// "12-16 17:50" of a time in China's time, by plain calendar arithmetic.
std::string ChinaTime(std::time_t at) {
    const std::time_t shifted = at + 8 * 3600;
    std::tm t{};
    gmtime_r(&shifted, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min);
    return text;
}

// 停止 while the member site holds the order's reply after it placed and
// charged the order: the outcome comes while the reply is still held, with
// the transport's own limits far away; the seller is told the result is
// unknown, the rows and the box stay, the journal holds the rows as unknown.
// The next 下单 names every row before paying again, and 否 sends nothing.
TEST_F(Workspace, StopWhileTheOrderIsHeldLeavesItUnknownAndTheNextOrderAsks) {
    setenv("TZ", "CST-8", 1);
    tzset();
    GuiPumpHooks hooks;
    program_->Window().show();
    LogIn();
    SetBox(kThreeLines);
    Check();
    const std::string box = Box();
    const TransportSettings::Timeouts saved = TransportSettings::InetDefaults();
    TransportSettings::SetInetDefaults(
        {std::chrono::seconds(120), std::chrono::seconds(120), std::chrono::seconds(120)});
    sim_.Member().HoldReplyAfterHandling("/Api/immediately_order", 1);
    std::chrono::steady_clock::time_point stoppedAt{};
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        StopPanel* panel = Page().RequestPanel();
        // Stopped once the site has placed and charged the order.
        if (!panel->isVisible() || sim_.Member().Orders().size() < 3) return;
        timer.stop();
        stoppedAt = std::chrono::steady_clock::now();
        test::QueueClick(panel->StopButton());
    });
    timer.start();
    // A stop that does not cut the request off fails here in seconds: the
    // held reply is let go after 3 s, and the order then reads as placed.
    QTimer::singleShot(3000, [this] { sim_.Member().HoldReplyAfterHandling("", 0); });
    const std::time_t before = std::time(nullptr);
    test::ClickThroughQueue(C().placeOrderButton);
    const auto answeredAfter = std::chrono::steady_clock::now() - stoppedAt;
    const std::time_t after = std::time(nullptr);
    TransportSettings::SetInetDefaults(saved);
    ASSERT_NE(stoppedAt, std::chrono::steady_clock::time_point{});
    EXPECT_LT(answeredAfter, std::chrono::seconds(2));
    EXPECT_EQ(sim_.Member().ReplyHoldAt(), 1);

    EXPECT_EQ(notes_.messages,
              Texts({"没有收到会员站的回复，下单结果未知。请先打开“批量发货”查看已下的订单，"
                     "确认没有下单成功后再重新下单。"}));
    EXPECT_EQ(Page().Rows().rowCount(), 3);
    EXPECT_EQ(Box(), box);
    EXPECT_EQ(sim_.Member().Orders().size(), 3u);
    EXPECT_EQ(sim_.Member().FindMember(sim::kDemoUserName)->balance, 50000 - 3 * 200);
    EXPECT_EQ(program_->Journal()->UnknownPlacements().size(), 3u);
    EXPECT_EQ(C().balanceValue->text(), QStringLiteral("500.00"));

    // The next 下单: the site's list shows the three orders, so each row is
    // named as ordered; "否" sends nothing and charges nothing.
    sim_.Member().HoldReplyAfterHandling("/Api/immediately_order", 0);
    notes_.messages.clear();
    notes_.answer = false;
    test::ClickThroughQueue(C().placeOrderButton);
    const auto question = [](std::time_t at) {
        const std::string t = ChinaTime(at);
        return Gbk("第 1 行的订单 3561…001 已于 " + t + " 下过礼品；第 2 行的收件人 李四 已于 " +
                   t + " 下过礼品；第 3 行的收件人 王五 已于 " + t + " 下过礼品，仍然下单？");
    };
    ASSERT_EQ(notes_.questions.size(), 1u);
    // Named from the site's list (the system clock) or from the journal (the
    // test's clock, half a minute ahead).
    EXPECT_TRUE(notes_.questions[0] == question(before) || notes_.questions[0] == question(after) ||
                notes_.questions[0] == question(static_cast<std::time_t>(now_)))
        << charset::GbkToUtf8(notes_.questions[0]);
    EXPECT_TRUE(notes_.messages.empty());
    EXPECT_EQ(sim_.Member().Orders().size(), 3u);
    EXPECT_EQ(sim_.Member().FindMember(sim::kDemoUserName)->balance, 50000 - 3 * 200);
    EXPECT_TRUE(program_->Journal()->UnknownPlacements().empty());
    // Found placed: the balance shown is the site's after the charge.
    EXPECT_EQ(C().balanceValue->text(), QStringLiteral("494.00"));
}

}  // namespace
}  // namespace tovanu
