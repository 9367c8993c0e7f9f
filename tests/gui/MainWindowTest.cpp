#include "gui/MainWindow.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "FakeBrowserPane.h"
#include "GuiTestSupport.h"
#include "data/Charset.h"
#include "gui/MainLayout.h"
#include "settings/RememberedLogin.h"
#include "settings/SettingsFiles.h"
#include "tovanu/DeploymentConfig.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using test::FakeBrowserPane;
using test::TempRunDirectory;

struct Fixture {
    explicit Fixture(const std::string& domain = "shop.example")
        : window(run.Path(), domain, [this](QWidget* parent) {
              pane = new FakeBrowserPane(parent);
              return pane;
          }) {}
    // Returns the first descendant with this object name and type, or null when there is none.
    // Tests that depend on the control check the pointer before using it.
    template <typename T = QWidget>
    T* Find(const QString& name) {
        return window.findChild<T*>(name);
    }
    // The order of the members matters. The window's constructor stores the new pane in the
    // pointer, so the pointer must be initialised before it. The window is also destroyed first,
    // while its run directory still exists.
    TempRunDirectory run;
    FakeBrowserPane* pane = nullptr;
    MainWindow window;
};

TEST(MainWindow, EveryControlHasItsNameKindParentPlaceAndText) {
    struct Control {
        const char16_t* name;
        const char* kind;
        const char16_t* parent;
        QRect place;
        const char16_t* text;  // caption, title or text; null: not checked
    } controls[] = {
        {u"业务中心_选择夹", "QTabWidget", nullptr, {0, 0, 802, 576}, nullptr},
        {u"背景_分组框", "QGroupBox", u"业务中心", {0, 20, 800, 530}, u""},
        {u"分组框1", "QGroupBox", u"业务中心", {5, 32, 421, 168}, u"会员信息"},
        {u"标签1", "QLabel", u"分组框1", {5, 24, 40, 24}, u"用户名"},
        {u"用户帐号框", "QLineEdit", u"分组框1", {45, 24, 272, 24}, nullptr},
        {u"标签2", "QLabel", u"分组框1", {6, 63, 40, 24}, u"密  码"},
        {u"用户密码框", "QLineEdit", u"分组框1", {45, 64, 272, 27}, nullptr},
        {u"记住密码", "QCheckBox", u"分组框1", {327, 70, 80, 24}, u"记住密码"},
        {u"登陆按扭", "QPushButton", u"分组框1", {320, 24, 80, 32}, u"登陆"},
        {u"标签3", "QLabel", u"分组框1", {5, 96, 56, 24}, u"会员余额："},
        {u"标签会员余额", "QLabel", u"分组框1", {61, 96, 80, 24}, u""},
        {u"标签4", "QLabel", u"分组框1", {5, 128, 56, 24}, u"会员等级："},
        {u"标签会员等级", "QLabel", u"分组框1", {61, 128, 80, 24}, u""},
        {u"分组框2", "QGroupBox", u"业务中心", {8, 216, 416, 136}, u"发货信息"},
        {u"标签5", "QLabel", u"分组框2", {4, 19, 56, 24}, u"礼品类型"},
        {u"礼品列表", "QComboBox", u"分组框2", {58, 21, 342, 20}, nullptr},
        {u"标签6", "QLabel", u"分组框2", {4, 48, 48, 24}, u"发货地址"},
        {u"发货地址列表", "QComboBox", u"分组框2", {59, 50, 338, 20}, nullptr},
        {u"当前选择的礼品地址", "QLabel", u"分组框2", {12, 76, 372, 24}, u""},
        {u"标签礼品价格", "QLabel", u"分组框2", {12, 104, 380, 24}, u""},
        {u"分组框_功能区", "QGroupBox", u"业务中心", {7, 368, 417, 176}, u"功能区"},
        {u"订单区分器_按钮", "QPushButton", u"分组框_功能区", {8, 24, 128, 32}, u"订单区分器"},
        {u"按钮1", "QPushButton", u"分组框_功能区", {144, 24, 144, 32}, u"检测格式是否正确"},
        {u"下单按扭", "QPushButton", u"分组框_功能区", {296, 24, 104, 32}, u"购买当前类型"},
        {u"标签7", "QLabel", u"分组框_功能区", {17, 74, 56, 24}, u"淘宝店铺："},
        {u"店铺名称_标签", "QLabel", u"分组框_功能区", {77, 75, 196, 24}, u""},
        {u"添加店铺_按扭", "QPushButton", u"分组框_功能区", {282, 71, 59, 28}, u"店铺登陆"},
        {u"订单获取_按扭1", "QPushButton", u"分组框_功能区", {347, 72, 59, 28}, u"订单获取"},
        {u"批量发货_按扭", "QPushButton", u"分组框_功能区", {345, 104, 64, 24}, u"批量发货"},
        {u"分组框_收货信息区",
         "QGroupBox",
         u"业务中心",
         {429, 33, 363, 511},
         u"收货信息区格式(姓名,手机，省 市 县区 地址，邮编)"},
        {u"分组框_检测前地址", "QGroupBox", u"业务中心", {432, 48, 352, 232}, u"检测前地址"},
        {u"检测前地址_编辑框", "QPlainTextEdit", u"分组框_检测前地址", {5, 20, 336, 204}, nullptr},
        {u"订单区分器_分组框",
         "QGroupBox",
         u"业务中心",
         {456, 64, 296, 208},
         u"订单区分器（在下面输入需要下单的订单号)"},
        {u"订单区分器_编辑框", "QPlainTextEdit", u"订单区分器_分组框", {8, 24, 280, 152}, nullptr},
        {u"区分器_按扭", "QPushButton", u"订单区分器_分组框", {94, 179, 80, 24}, u"确认区分"},
        {u"分组框_检测后地址", "QGroupBox", u"业务中心", {432, 280, 352, 256}, u"检测后地址"},
        {u"检测后地址_超级列表框", "QTreeView", u"分组框_检测后地址", {5, 20, 336, 228}, nullptr},
        {u"会员中心网页", "QWidget", u"网页版会员中心", {0, 24, 792, 472}, nullptr},
    };
    Fixture f;
    for (const auto& c : controls) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        const auto found = f.window.findChildren<QWidget*>(name);
        ASSERT_EQ(found.size(), 1);
        QWidget* control = found.front();
        EXPECT_TRUE(control->inherits(c.kind));
        if (c.parent) {
            ASSERT_TRUE(control->parentWidget());
            EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf16(c.parent));
        }
        EXPECT_EQ(control->geometry(), c.place);
        if (c.text) {
            const char* property = control->inherits("QGroupBox") ? "title" : "text";
            EXPECT_EQ(control->property(property).toString(), QString::fromUtf16(c.text));
        }
    }
    auto* tabs = f.Find<QTabWidget>(QStringLiteral("业务中心_选择夹"));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("业务中心"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("网页版会员中心"));
    EXPECT_TRUE(f.Find(QStringLiteral("订单区分器_分组框"))->isHidden());
    EXPECT_EQ(f.Find<QLineEdit>(QStringLiteral("用户密码框"))->echoMode(), QLineEdit::Password);

    auto* menu = f.window.findChild<QMenu*>(QStringLiteral("右键菜单"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("删除选中"));
}

TEST(MainWindow, CreationSetsCaptionMaximisesAndOpensTheMemberCentre) {
    // A domain with a port shows that the address is passed on whole, with only the scheme put in
    // front.
    Fixture f("127.0.0.1:8080");
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Tovanu--") +
                                          QString::fromUtf8(config::kSiteDisplayNameUtf8) +
                                          QStringLiteral(" 当前版本:1.8"));
    // The state is a set of flags, so the maximised bit is tested rather than the whole value
    // compared.
    EXPECT_TRUE(f.window.windowState() & Qt::WindowMaximized);
    const std::string cookie = (f.run.Path() / "cookie").string();
    EXPECT_TRUE(fs::is_directory(f.run.Path() / "cookie"));
    // The order is part of the check: both the storage and the cookie folder are set before the
    // first page is requested.
    EXPECT_EQ(f.pane->calls, (std::vector<std::string>{"storage " + cookie, "cookies " + cookie,
                                                       "navigate http://127.0.0.1:8080"}));

    // Every load that begins sets the storage again, re-creating the folder.
    fs::remove_all(f.run.Path() / "cookie");
    f.pane->calls.clear();
    // Calling an empty std::function throws, so a handler that was never connected is reported
    // here as a plain failure.
    ASSERT_TRUE(f.pane->events.urlLoadBegins);
    f.pane->events.urlLoadBegins("http://127.0.0.1:8080/x");
    EXPECT_TRUE(fs::is_directory(f.run.Path() / "cookie"));
    // The handler sets the folders but does not navigate. The load has already begun, and a second
    // navigation would start another one.
    EXPECT_EQ(f.pane->calls, (std::vector<std::string>{"storage " + cookie, "cookies " + cookie}));
}

TEST(MainWindow, RemembersTheLoginFromTheLoginFile) {
    struct Case {
        const char* what;
        // Fills the settings file before the window exists. Left empty for the case in which no
        // file is written.
        std::function<void(ProfileFile&)> write;
        // The box is ticked when nothing is stored and also for the value "00". In the case that
        // stores false, the name and password boxes stay empty although both values were passed
        // in.
        bool remember;
        QString name, password;
    } cases[] = {
        {"no file", {}, true, "", ""},
        {"round trip",
         [](ProfileFile& file) {
             // The two bytes are the GBK code of 中. The file holds GBK and the boxes show Unicode,
             // so this covers the conversion on the way back.
             StoreRememberedLogin(file, true, "seller\xD6\xD0", "p@ss \xD6\xD0");
         },
         true, QStringLiteral("seller中"), QStringLiteral("p@ss 中")},
        {"not remembered", [](ProfileFile& file) { StoreRememberedLogin(file, false, "a", "b"); },
         false, "", ""},
        {"other value than 0",
         [](ProfileFile& file) { file.Write(kLoginSection, kRememberPasswordKey, "00"); }, true, "",
         ""},
        {"foreign password",
         [](ProfileFile& file) {
             // A stored password that cannot be read back leaves the password box empty, while the
             // name is still filled in and the box stays ticked.
             file.Write(kLoginSection, kLoginNameKey, "a");
             file.Write(kLoginSection, kUserPassKey, "3B3839ABCDEFGHI");
         },
         true, "a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory, so nothing stored by one case can be read by the next.
        TempRunDirectory run;
        fs::create_directories(run.Path() / "config");
        ProfileFile file(LoginSettingsPath(run.Path()));
        // The first case has no function to call, and calling an empty one would throw.
        if (c.write) c.write(file);
        // The window reads the settings in its constructor, so it has to be created after the file
        // is written.
        MainWindow window(run.Path(), "d", [](QWidget* p) { return new test::FakeBrowserPane(p); });
        EXPECT_EQ(window.Controls().rememberPassword->isChecked(), c.remember);
        EXPECT_EQ(window.Controls().accountBox->text(), c.name);
        EXPECT_EQ(window.Controls().passwordBox->text(), c.password);
    }
}

TEST(MainWindow, EveryEventReachesItsHandler) {
    Fixture f;
    // The handlers append to one shared list, so the comparison at the end shows what fired, how
    // often and in which order.
    std::vector<std::string> fired;
    MainWindowHandlers h;
    h.login = [&] { fired.push_back("login"); };
    h.giftSelected = [&](int i) { fired.push_back("gift " + std::to_string(i)); };
    h.checkAddresses = [&] { fired.push_back("check"); };
    h.checkedListHeaderClicked = [&](int c) { fired.push_back("header " + std::to_string(c)); };
    h.deleteSelectedRows = [&] { fired.push_back("delete"); };
    h.orderLookup = [&] { fired.push_back("lookup"); };
    h.placeOrder = [&] { fired.push_back("order"); };
    h.shopLogin = [&] { fired.push_back("shop"); };
    h.fetchOrders = [&] { fired.push_back("fetch"); };
    h.batchShipping = [&] { fired.push_back("batch"); };
    h.downloadRequested = [&](const std::string& url) { fired.push_back("download " + url); };
    f.window.SetHandlers(std::move(h));
    const auto& c = f.window.Controls();

    c.loginButton->click();
    // Adding entries to an empty combo box selects the first one by itself. The expected list has
    // no "gift 0", so that automatic selection must not reach the handler.
    c.giftList->addItems({"a", "b"});
    // The key moves the choice from index 0 to 1 as a user would, which gives the single entry
    // "gift 1".
    test::KeyThroughQueue(c.giftList, Qt::Key_Down);
    c.checkButton->click();
    // The workspace gives the list its rows; here a model of three columns.
    QStandardItemModel columns(0, 3);
    c.checkedList->setModel(&columns);
    QHeaderView* header = c.checkedList->header();
    // Ten pixels into the first section keeps the click off the section's edge, where a header
    // starts resizing instead of reporting a click.
    test::ClickThroughQueue(header->viewport(),
                            QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    // Index 0 is the menu's only action, the one that deletes the selected rows.
    test::ChooseFromContextMenu(c.checkedList->viewport(), QPoint(20, 20), 0);
    c.orderLookupButton->click();
    c.placeOrderButton->click();
    c.shopLoginButton->click();
    c.fetchOrdersButton->click();
    c.batchShippingButton->click();
    // The event is raised directly, as the pane would do it. The address must arrive unchanged,
    // including its query.
    f.pane->events.downloadRequested("http://shop.example/export.php?type=1");
    // The complete list is compared, so an event that fires twice or reaches another handler fails
    // the test too.
    EXPECT_EQ(fired, (std::vector<std::string>{"login", "gift 1", "check", "header 0", "delete",
                                               "lookup", "order", "shop", "fetch", "batch",
                                               "download http://shop.example/export.php?type=1"}));

    // The lookup button shows and hides the overlay.
    c.orderLookupToggle->click();
    EXPECT_FALSE(c.orderLookupGroup->isHidden());
    c.orderLookupToggle->click();
    EXPECT_TRUE(c.orderLookupGroup->isHidden());
}

// The order-number overlay over the address box is opaque: its place on the
// page draws the same with the address box full of text as with it empty.
TEST(MainWindow, OrderLookupOverlayHidesTheAddressTextUnderIt) {
    Fixture f;
    // The click below goes through the window system, which needs a shown window.
    f.window.show();
    auto* overlay = f.Find<QGroupBox>(QStringLiteral("订单区分器_分组框"));
    auto* toggle = f.Find<QPushButton>(QStringLiteral("订单区分器_按钮"));
    auto* addressBox = f.Find<QPlainTextEdit>(QStringLiteral("检测前地址_编辑框"));
    ASSERT_TRUE(overlay && toggle && addressBox);
    test::ClickThroughQueue(toggle);
    ASSERT_TRUE(overlay->isVisible());
    QString lines;
    // Forty lines are far more than the overlay's design height of 208 pixels can hold, so there
    // is text under all of it rather than only at the top.
    for (int i = 0; i < 40; ++i)
        lines += QStringLiteral("张三,13800000000,浙江省 杭州市 西湖区 文三路%1号,310000\n").arg(i);
    addressBox->setPlainText(lines);
    QWidget* page = overlay->parentWidget();
    // The page is drawn with its children, cut to the overlay's rectangle. The page is the
    // overlay's parent, so the geometry is already in the page's coordinates.
    const QImage withText = page->grab(overlay->geometry()).toImage();
    addressBox->clear();
    const QImage withoutText = page->grab(overlay->geometry()).toImage();
    // The loops below run over the first picture's size and read both pictures, so different sizes
    // would read outside the second one.
    ASSERT_EQ(withText.size(), withoutText.size());
    // The first pixel of the overlay that the text under it changes.
    QPoint changed(-1, -1);
    // Both loops stop at the first difference. If there is none, the point stays at (-1, -1), and
    // a failure prints the pixel that shows through.
    for (int y = 0; y < withText.height() && changed.x() < 0; ++y)
        for (int x = 0; x < withText.width() && changed.x() < 0; ++x)
            if (withText.pixel(x, y) != withoutText.pixel(x, y)) changed = QPoint(x, y);
    EXPECT_EQ(changed, QPoint(-1, -1));
}

// F5 loads the member-centre page again, its current address, only while
// the page is shown; a reload asked for after an order waits for the tab.
TEST(MainWindow, F5AndAnOrderReloadTheMemberCentreWhenItIsShown) {
    Fixture f;
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    QTabBar* tabs = f.window.Controls().tabs->tabBar();
    // Switches tabs with a real click on the tab's middle. The assertion inside leaves only this
    // lambda, not the test.
    const auto showTab = [&](int tab) {
        test::ClickThroughQueue(tabs, tabs->tabRect(tab).center());
        ASSERT_EQ(f.window.Controls().tabs->currentIndex(), tab);
    };
    // An address other than the start page, so the test can tell a reload of the current page from
    // a return to the start.
    f.pane->current = "http://shop.example/user/orders.html";
    f.pane->calls.clear();

    test::KeyThroughWindowSystem(&f.window, Qt::Key_F5);  // on 业务中心
    EXPECT_TRUE(f.pane->calls.empty());
    showTab(1);
    test::KeyThroughWindowSystem(&f.window, Qt::Key_F5);
    // A single entry: showing the tab did not load anything by itself, so the call comes from F5.
    EXPECT_EQ(f.pane->calls,
              std::vector<std::string>{"navigate http://shop.example/user/orders.html"});

    // An order placed on the first page: the page reloads once, when shown.
    showTab(0);
    f.pane->calls.clear();
    // The request is only noted while the other tab is in front, so the pane must get no call yet.
    f.window.ReloadMemberCentreWhenShown();
    EXPECT_TRUE(f.pane->calls.empty());
    showTab(1);
    EXPECT_EQ(f.pane->calls,
              std::vector<std::string>{"navigate http://shop.example/user/orders.html"});
    showTab(0);
    showTab(1);
    // The first showing used up the request. Leaving and returning to the tab loads nothing more.
    EXPECT_EQ(f.pane->calls.size(), 1u);
}

TEST(MainWindow, ClosingReportsTheEnd) {
    Fixture f;
    // The spy counts only signals sent after it is connected, so it is set up before the window
    // closes.
    QSignalSpy closed(&f.window, &MainWindow::Closed);
    f.window.show();
    f.window.close();
    EXPECT_EQ(closed.count(), 1);
}

TEST(MainLayout, ComputesTheStretchingSizes) {
    // The background is 40 lower than the window (777 - 40 = 737). The area is 1001 - 440 by 777 -
    // 65, that is 561 by 712, and each address group gets half of that height less 15: 712 / 2 -
    // 15 = 341.
    const MainLayout layout = ComputeMainLayout(1001, 777);
    EXPECT_EQ(layout.tab, (LayoutSize{1001, 777}));
    EXPECT_EQ(layout.background, (LayoutSize{1001, 737}));
    EXPECT_EQ(layout.area, (LayoutSize{561, 712}));
    EXPECT_EQ(layout.beforeGroup, (LayoutSize{551, 341}));
    // The lower group starts 40 below the height of the upper one, 341 + 40 = 381. The boxes
    // inside are 10 narrower and 25 lower than their group: 541 by 316.
    EXPECT_EQ(layout.afterGroupTop, 381);
    EXPECT_EQ(layout.beforeBox, (LayoutSize{541, 316}));
    EXPECT_EQ(layout.afterList, (LayoutSize{541, 316}));
    EXPECT_EQ(layout.browserWidth, 981);
    // An odd area height: 713 / 2 - 15 = 341.5, truncated.
    EXPECT_EQ(ComputeMainLayout(1001, 778).beforeGroup.height, 341);
    // Below zero the truncation goes toward zero: 1 / 2 - 15 = -14.5.
    EXPECT_EQ(ComputeMainLayout(10, 66).beforeGroup.height, -14);
}

TEST(MainWindow, LayoutRelationsHoldAfterResizes) {
    Fixture f;
    f.window.show();
    // The window starts maximised, and in that state it would not take the sizes set below.
    f.window.setWindowState(Qt::WindowNoState);
    const auto& c = f.window.Controls();
    // These four groups must keep their place whatever the window's size, so they are recorded
    // once before the first resize.
    const QRect leftColumn[] = {c.memberGroup->geometry(), c.shippingGroup->geometry(),
                                c.functionGroup->geometry(), c.orderLookupGroup->geometry()};
    // 1001 by 778 leaves an odd area height, and the two small sizes drive some widths or heights
    // below zero, where the widgets stop at zero.
    for (const QSize size : {QSize(804, 602), QSize(1280, 800), QSize(1001, 777), QSize(1001, 778),
                             QSize(500, 300), QSize(120, 90)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        f.window.resize(size);
        // The window system may apply a resize later, so the test waits up to two seconds for it
        // before measuring.
        QTRY_COMPARE_WITH_TIMEOUT(f.window.size(), size, 2000);
        const int w = f.window.width(), h = f.window.height();
        EXPECT_EQ(c.tabs->size(), QSize(w, h));
        EXPECT_EQ(c.background->size(), QSize(w, std::max(h - 40, 0)));
        const QSize area = c.recipientArea->size();
        EXPECT_EQ(area, QSize(std::max(w - 440, 0), std::max(h - 65, 0)));
        // The cast cuts toward zero before the clamp. A height of 602 gives 268.5 - 15 = 253.5, so
        // 253; a height of 90 gives 12.5 - 15 = -2.5, cut to -2 and raised to 0.
        const int half = std::max(static_cast<int>((h - 65) / 2.0 - 15), 0);
        EXPECT_EQ(c.beforeGroup->size(), QSize(std::max(w - 450, 0), half));
        EXPECT_EQ(c.afterGroup->size(), c.beforeGroup->size());
        EXPECT_EQ(c.afterGroup->y(), c.beforeGroup->height() + 40);
        EXPECT_EQ(c.beforeGroup->pos(), QPoint(432, 48));
        EXPECT_EQ(c.afterGroup->x(), 432);
        // The address box is 25 lower than its group, so its height needs a clamp of its own: a
        // group less than 25 high leaves it at 0.
        EXPECT_EQ(c.addressBox->size(), QSize(std::max(w - 460, 0), std::max(half - 25, 0)));
        EXPECT_EQ(c.checkedList->size(), c.addressBox->size());
        // The browser keeps its design top under the tab bar and reaches the
        // bottom of its page.
        QWidget* browser = c.memberCentre->Widget();
        EXPECT_EQ(browser->width(), std::max(w - 20, 0));
        // The page is brought to the front first, so that its layout is up to date when the
        // browser's position is measured.
        c.tabs->setCurrentIndex(1);
        QWidget* stack = c.memberCentrePage->parentWidget()->parentWidget();
        // The bottom edge at the stack's height and the top edge at 0 together mean that the
        // browser fills the page's height exactly.
        EXPECT_EQ(browser->mapTo(stack, QPoint(0, browser->height())).y(), stack->height());
        EXPECT_EQ(browser->mapTo(stack, QPoint(0, 0)).y(), 0);
        c.tabs->setCurrentIndex(0);
        // The background's top edge is the page's top, right under the tabs.
        EXPECT_EQ(c.background->mapTo(stack, QPoint(0, 0)).y(), 0);
        const QRect now[] = {c.memberGroup->geometry(), c.shippingGroup->geometry(),
                             c.functionGroup->geometry(), c.orderLookupGroup->geometry()};
        // The rectangles are compared pairwise, so both arrays must list the groups in the same
        // order.
        EXPECT_TRUE(std::equal(std::begin(now), std::end(now), std::begin(leftColumn)));
    }
}

// Where a group box draws its caption and its frame, in `page` coordinates.
struct GroupBoxParts {
    QRect caption, frame;
};

// Asks the style for the same rectangles it uses when painting. The option is filled by hand
// because QGroupBox's own method for it is protected, so it has to match what the box would set.
GroupBoxParts PartsOf(const QGroupBox* box, const QWidget* page) {
    QStyleOptionGroupBox option;
    // This takes over the box's size, font and state. Title, alignment, line width and parts are
    // not covered by it and are set below.
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    QStyle* style = box->style();
    // The style answers in the box's own coordinates. Moving the rectangles to the page lets boxes
    // be compared with each other.
    const QPoint offset = box->mapTo(page, QPoint(0, 0));
    return {style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box)
                .translated(offset),
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box)
                .translated(offset)};
}

// Every group-box caption is whole, clear of the other captions, and nothing
// is painted over it (controls, the frames of boxes laid over it), with the
// order-number overlay shown over "检测前地址". A picture of the page goes to
// test-output/.
TEST(MainWindow, EveryCaptionCanBeRead) {
    Fixture f;
    f.window.show();
    f.window.setWindowState(Qt::WindowNoState);
    f.window.resize(1280, 760);
    QTRY_COMPARE_WITH_TIMEOUT(f.window.size(), QSize(1280, 760), 2000);
    const auto& c = f.window.Controls();
    // The overlay is opened before anything is measured, since hidden boxes are left out of the
    // comparisons below.
    c.orderLookupToggle->click();
    ASSERT_TRUE(c.orderLookupGroup->isVisible());
    QWidget* page = c.businessPage;

    const QList<QGroupBox*> boxes = page->findChildren<QGroupBox*>();
    for (const QGroupBox* box : boxes) {
        // A box without a title has no caption to check, but it still takes part in the inner
        // loop, where its frame could cross another caption.
        if (box->title().isEmpty()) continue;
        SCOPED_TRACE(box->objectName().toStdString());
        const QRect caption = PartsOf(box, page).caption;
        // A rectangle narrower or lower than the font needs would mean a caption that is cut off.
        EXPECT_GE(caption.width(), box->fontMetrics().horizontalAdvance(box->title()));
        EXPECT_GE(caption.height(), box->fontMetrics().height());
        EXPECT_TRUE(QRect(box->mapTo(page, QPoint(0, 0)), box->size()).contains(caption));
        // Boxes painted over this one: later children of the same page.
        auto isAbove = [&](const QGroupBox* other) {
            // Qt paints siblings in the order of the parent's child list, so a later one lies on
            // top. Boxes with different parents are not compared in this way.
            return other->parentWidget() == box->parentWidget() &&
                   page->children().indexOf(other) > page->children().indexOf(box);
        };
        for (const QGroupBox* other : boxes) {
            if (other == box || !other->isVisible()) continue;
            SCOPED_TRACE("and " + other->objectName().toStdString());
            const GroupBoxParts parts = PartsOf(other, page);
            if (!other->title().isEmpty()) {
                EXPECT_FALSE(caption.intersects(parts.caption));
            }
            // Only frames painted later can cover the caption, so a box lying underneath may cross
            // it.
            if (isAbove(other)) {
                EXPECT_FALSE(caption.intersects(parts.frame));
            }
        }
        // No control painted over the caption: the box's own, or those of a
        // box above it.
        for (const QGroupBox* group : boxes) {
            // Controls in a box underneath cannot cover this caption, so those boxes are passed
            // over.
            if (group != box && !isAbove(group)) continue;
            for (const QWidget* control :
                 group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Hidden controls paint nothing, and nested group boxes are already covered by the
                // loop over all boxes.
                if (!control->isVisible() || qobject_cast<const QGroupBox*>(control)) continue;
                SCOPED_TRACE("and control " + control->objectName().toStdString());
                const QRect place(control->mapTo(page, QPoint(0, 0)), control->size());
                EXPECT_FALSE(caption.intersects(place));
            }
        }
    }

    const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    // Creates missing parent folders as well and succeeds if the folder is already there.
    QDir().mkpath(output);
    // A picture that cannot be written fails the test, so the folder must be writable wherever the
    // tests run.
    EXPECT_TRUE(c.tabs->grab().save(output + "/mainwindow-business-order-lookup.png", "PNG"));
}

// The one-pixel lines a group box's frame is drawn with, in `page` coordinates.
std::vector<QRect> FrameLines(const QRect& frame) {
    return {QRect(frame.left(), frame.top(), frame.width(), 1),
            QRect(frame.left(), frame.bottom(), frame.width(), 1),
            QRect(frame.left(), frame.top(), 1, frame.height()),
            QRect(frame.right(), frame.top(), 1, frame.height())};
}

// The order-number overlay lies inside "检测前地址": its caption crosses none
// of that box's frame lines, at the design size and larger. A picture of the
// place goes to test-output/order-lookup-overlay.png.
TEST(MainWindow, OrderLookupCaptionStaysClearOfTheAddressFrame) {
    Fixture f;
    f.window.show();
    f.window.setWindowState(Qt::WindowNoState);
    const auto& c = f.window.Controls();
    test::ClickThroughQueue(c.orderLookupToggle);
    ASSERT_TRUE(c.orderLookupGroup->isVisible());
    QWidget* page = c.businessPage;
    for (const QSize size : {QSize(804, 602), QSize(1280, 760)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        f.window.resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(f.window.size(), size, 2000);
        const QRect caption = PartsOf(c.orderLookupGroup, page).caption;
        const QRect frame = PartsOf(c.beforeGroup, page).frame;
        ASSERT_FALSE(caption.isEmpty());
        for (const QRect& line : FrameLines(frame)) {
            EXPECT_FALSE(caption.intersects(line))
                << "caption " << caption.x() << "," << caption.y() << " " << caption.width() << "x"
                << caption.height() << " line " << line.x() << "," << line.y() << " "
                << line.width() << "x" << line.height();
        }
        // Inside the frame, and nothing of the overlay over the caption "检测前地址".
        EXPECT_TRUE(frame.contains(caption));
        EXPECT_FALSE(
            c.orderLookupGroup->geometry().intersects(PartsOf(c.beforeGroup, page).caption));
    }
    const QString output = QStringLiteral(TOVANU_TEST_OUTPUT_DIR);
    QDir().mkpath(output);
    const QRect around = c.beforeGroup->geometry().adjusted(-8, -16, 8, 8);
    EXPECT_TRUE(page->grab(around)
                    .scaled(around.size() * 2)
                    .save(output + "/order-lookup-overlay.png", "PNG"));
}

}  // namespace
}  // namespace tovanu
