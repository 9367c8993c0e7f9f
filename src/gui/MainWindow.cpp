#include "gui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "gui/BrowserStorage.h"
#include "gui/ChoiceToolTip.h"
#include "gui/ElidedChoiceStyle.h"
#include "gui/MainLayout.h"
#include "gui/PageViewport.h"
#include "gui/QtText.h"
#include "settings/ProfileFile.h"
#include "settings/RememberedLogin.h"
#include "settings/SettingsFiles.h"
#include "tovanu/DeploymentConfig.h"

namespace tovanu {

namespace {

// The design rows that show right under the tab bar: the top of 背景_分组框
// and of 会员中心网页.
constexpr int kBusinessDesignTop = 20;
// Keep this equal to the y at which BuildMemberCentrePage places the browser pane, currently 24.
constexpr int kMemberCentreDesignTop = 24;

// How long after the native window is replaced its normal state counts as
// the window manager's, not the user's.
constexpr int kRemaximiseMs = 2000;

// Group-box captions sit on the frame's top line, on the window colour, so
// that neither a frame line nor what lies below runs through them.
// 订单区分器_分组框 lies inside 分组框_检测前地址, below its caption and its
// frame's top line: its own caption goes to the right and its frame starts
// below it; its caption strip is filled too, hiding the address text under it.
const QString kGroupBoxStyle = QStringLiteral(
    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 8px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
    " padding: 0 2px; background-color: palette(window); }"
    "QGroupBox#背景_分组框 { margin-top: 0; }"
    "QGroupBox#订单区分器_分组框 { margin-top: 18px; border-radius: 0; background-color: "
    "palette(window); background-clip: margin; }"
    "QGroupBox#订单区分器_分组框::title { subcontrol-position: top right; left: -8px; }");

// Creates a control of type T under `parent` with its objectName and design
// place.
template <typename T>
T* Place(QWidget* parent, const QString& name, int x, int y, int width, int height) {
    auto* control = new T(parent);
    // The name does more than label the control: the "#" selectors in kGroupBoxStyle match on it,
    // so renaming one of those group boxes loses its special style.
    control->setObjectName(name);
    control->setGeometry(x, y, width, height);
    return control;
}

QLabel* PlaceLabel(QWidget* parent, const QString& name, const QString& text, int x, int y,
                   int width, int height) {
    auto* label = Place<QLabel>(parent, name, x, y, width, height);
    label->setText(text);
    return label;
}

QPushButton* PlaceButton(QWidget* parent, const QString& name, const QString& text, int x, int y,
                         int width, int height) {
    auto* button = Place<QPushButton>(parent, name, x, y, width, height);
    button->setText(text);
    return button;
}

QGroupBox* PlaceGroup(QWidget* parent, const QString& name, const QString& title, int x, int y,
                      int width, int height) {
    auto* group = Place<QGroupBox>(parent, name, x, y, width, height);
    group->setTitle(title);
    return group;
}

// Applies the clamping that ComputeMainLayout leaves to its caller. A window 400 wide gives the
// recipient area a width of 400 - 440 = -40, which is applied as 0.
void Resize(QWidget* widget, const LayoutSize& size) {
    widget->resize(std::max(size.width, 0), std::max(size.height, 0));
}

// Makes each handler optional: an event whose handler is not set does nothing.
template <typename F, typename... Args>
void Call(const F& handler, Args&&... args) {
    if (handler) handler(std::forward<Args>(args)...);
}

}  // namespace

QString MainWindowCaption() {
    return QStringLiteral("Tovanu--") + QString::fromUtf8(config::kSiteDisplayNameUtf8) +
           QStringLiteral(" 当前版本:1.8");
}

MainWindow::MainWindow(std::filesystem::path runDirectory, const std::string& siteDomain,
                       const BrowserPaneFactory& makePane, QWidget* parent)
    : QWidget(parent), runDirectory_(std::move(runDirectory)) {
    setWindowTitle(QStringLiteral("礼品Tovanu"));
    resize(804, 602);
    controls_.tabs = Place<QTabWidget>(this, QStringLiteral("业务中心_选择夹"), 0, 0, 802, 576);
    BuildBusinessPage();
    BuildMemberCentrePage(makePane);
    BuildBackgroundStrip();
    WireEvents();

    // Creation sequence.
    setWindowTitle(MainWindowCaption());
    LoadRememberedLogin();
    setWindowState(windowState() | Qt::WindowMaximized);
    ApplyBrowserStorage(*controls_.memberCentre, runDirectory_);
    siteRoot_ = "http://" + FromGbk(siteDomain).toStdString();
    controls_.memberCentre->Navigate(siteRoot_);
}

// Navigates to the pane's current address again, or to the site's root when the pane reports none.
// Clearing the flag first means that any reload, F5 included, also settles a postponed one.
void MainWindow::ReloadMemberCentre() {
    reloadWhenShown_ = false;
    const std::string current = controls_.memberCentre->CurrentUrl();
    controls_.memberCentre->Navigate(current.empty() ? siteRoot_ : current);
}

// Reloads at once only if the user can see the page. Otherwise it sets a flag that the tab change
// handler in WireEvents consumes, so several requests made meanwhile end in a single reload.
void MainWindow::ReloadMemberCentreWhenShown() {
    if (controls_.tabs->currentWidget() == memberCentreViewport_ && isVisible()) {
        ReloadMemberCentre();
        return;
    }
    reloadWhenShown_ = true;
}

void MainWindow::BuildBusinessPage() {
    auto& c = controls_;
    c.businessPage = new QWidget;
    c.businessPage->setObjectName(QStringLiteral("业务中心"));
    c.businessPage->setStyleSheet(kGroupBoxStyle);
    businessViewport_ = new PageViewport(c.businessPage, kBusinessDesignTop);
    c.tabs->addTab(businessViewport_, QStringLiteral("业务中心"));
    QWidget* page = c.businessPage;

    c.background = PlaceGroup(page, QStringLiteral("背景_分组框"), {}, 0, 20, 800, 530);

    c.memberGroup =
        PlaceGroup(page, QStringLiteral("分组框1"), QStringLiteral("会员信息"), 5, 32, 421, 168);
    QWidget* g = c.memberGroup;
    PlaceLabel(g, QStringLiteral("标签1"), QStringLiteral("用户名"), 5, 24, 40, 24);
    c.accountBox = Place<QLineEdit>(g, QStringLiteral("用户帐号框"), 45, 24, 272, 24);
    PlaceLabel(g, QStringLiteral("标签2"), QStringLiteral("密  码"), 6, 63, 40, 24);
    c.passwordBox = Place<QLineEdit>(g, QStringLiteral("用户密码框"), 45, 64, 272, 27);
    c.passwordBox->setEchoMode(QLineEdit::Password);
    c.passwordBox->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
    c.rememberPassword = Place<QCheckBox>(g, QStringLiteral("记住密码"), 327, 70, 80, 24);
    c.rememberPassword->setText(QStringLiteral("记住密码"));
    c.loginButton =
        PlaceButton(g, QStringLiteral("登陆按扭"), QStringLiteral("登陆"), 320, 24, 80, 32);
    PlaceLabel(g, QStringLiteral("标签3"), QStringLiteral("会员余额："), 5, 96, 56, 24);
    c.balanceValue = PlaceLabel(g, QStringLiteral("标签会员余额"), {}, 61, 96, 80, 24);
    PlaceLabel(g, QStringLiteral("标签4"), QStringLiteral("会员等级："), 5, 128, 56, 24);
    c.levelValue = PlaceLabel(g, QStringLiteral("标签会员等级"), {}, 61, 128, 80, 24);

    c.shippingGroup =
        PlaceGroup(page, QStringLiteral("分组框2"), QStringLiteral("发货信息"), 8, 216, 416, 136);
    g = c.shippingGroup;
    PlaceLabel(g, QStringLiteral("标签5"), QStringLiteral("礼品类型"), 4, 19, 56, 24);
    c.giftList = Place<QComboBox>(g, QStringLiteral("礼品列表"), 58, 21, 342, 20);
    PlaceLabel(g, QStringLiteral("标签6"), QStringLiteral("发货地址"), 4, 48, 48, 24);
    c.senderList = Place<QComboBox>(g, QStringLiteral("发货地址列表"), 59, 50, 338, 20);
    ShowChoiceInToolTip(c.giftList);
    ShowChoiceInToolTip(c.senderList);
    // A sender address is longer than its box: its start and end both read.
    ElidedChoiceStyle::Apply(c.senderList);
    c.giftOrigin = PlaceLabel(g, QStringLiteral("当前选择的礼品地址"), {}, 12, 76, 372, 24);
    c.giftPrice = PlaceLabel(g, QStringLiteral("标签礼品价格"), {}, 12, 104, 380, 24);

    c.functionGroup = PlaceGroup(page, QStringLiteral("分组框_功能区"), QStringLiteral("功能区"), 7,
                                 368, 417, 176);
    g = c.functionGroup;
    c.orderLookupToggle = PlaceButton(g, QStringLiteral("订单区分器_按钮"),
                                      QStringLiteral("订单区分器"), 8, 24, 128, 32);
    c.checkButton = PlaceButton(g, QStringLiteral("按钮1"), QStringLiteral("检测格式是否正确"), 144,
                                24, 144, 32);
    c.placeOrderButton = PlaceButton(g, QStringLiteral("下单按扭"), QStringLiteral("购买当前类型"),
                                     296, 24, 104, 32);
    PlaceLabel(g, QStringLiteral("标签7"), QStringLiteral("淘宝店铺："), 17, 74, 56, 24);
    c.shopName = PlaceLabel(g, QStringLiteral("店铺名称_标签"), {}, 77, 75, 196, 24);
    c.shopLoginButton = PlaceButton(g, QStringLiteral("添加店铺_按扭"), QStringLiteral("店铺登陆"),
                                    282, 71, 59, 28);
    c.fetchOrdersButton = PlaceButton(g, QStringLiteral("订单获取_按扭1"),
                                      QStringLiteral("订单获取"), 347, 72, 59, 28);
    c.batchShippingButton = PlaceButton(g, QStringLiteral("批量发货_按扭"),
                                        QStringLiteral("批量发货"), 345, 104, 64, 24);

    c.recipientArea = PlaceGroup(page, QStringLiteral("分组框_收货信息区"),
                                 QStringLiteral("收货信息区格式(姓名,手机，省 市 县区 地址，邮编)"),
                                 429, 33, 363, 511);
    c.beforeGroup = PlaceGroup(page, QStringLiteral("分组框_检测前地址"),
                               QStringLiteral("检测前地址"), 432, 48, 352, 232);
    c.addressBox =
        Place<QPlainTextEdit>(c.beforeGroup, QStringLiteral("检测前地址_编辑框"), 5, 20, 336, 204);

    c.afterGroup = PlaceGroup(page, QStringLiteral("分组框_检测后地址"),
                              QStringLiteral("检测后地址"), 432, 280, 352, 256);
    c.checkedList =
        Place<QTreeView>(c.afterGroup, QStringLiteral("检测后地址_超级列表框"), 5, 20, 336, 228);
    c.checkedList->setRootIsDecorated(false);
    c.checkedList->setUniformRowHeights(true);  // keeps a view of 100,000 rows fast
    c.checkedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.checkedList->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.checkedList->setContextMenuPolicy(Qt::CustomContextMenu);
    c.checkedList->header()->setSectionsClickable(true);
    // Its rows, their check marks and column widths: WorkspacePage.

    // Over the address box, shown only while order numbers are typed.
    c.orderLookupGroup =
        PlaceGroup(page, QStringLiteral("订单区分器_分组框"),
                   QStringLiteral("订单区分器（在下面输入需要下单的订单号)"), 456, 64, 296, 208);
    c.orderNumbersBox = Place<QPlainTextEdit>(c.orderLookupGroup,
                                              QStringLiteral("订单区分器_编辑框"), 8, 24, 280, 152);
    c.orderLookupButton = PlaceButton(c.orderLookupGroup, QStringLiteral("区分器_按扭"),
                                      QStringLiteral("确认区分"), 94, 179, 80, 24);
    // Opaque, its title strip too, so the address text under it does not
    // show through.
    c.orderLookupGroup->setAutoFillBackground(true);
    c.orderLookupGroup->hide();

    c.rowMenu = new QMenu(this);
    c.rowMenu->setObjectName(QStringLiteral("右键菜单"));
    c.rowMenu->addAction(QStringLiteral("删除选中"));
}

// Sets controls_.memberCentre, which ApplyLayout tests to tell whether the window is complete
// enough to lay out.
void MainWindow::BuildMemberCentrePage(const BrowserPaneFactory& makePane) {
    auto& c = controls_;
    c.memberCentrePage = new QWidget;
    c.memberCentrePage->setObjectName(QStringLiteral("网页版会员中心"));
    memberCentreViewport_ = new PageViewport(c.memberCentrePage, kMemberCentreDesignTop);
    c.tabs->addTab(memberCentreViewport_, QStringLiteral("网页版会员中心"));
    c.memberCentre = makePane(c.memberCentrePage);
    QWidget* pane = c.memberCentre->Widget();
    // The geometry below is in page coordinates, so the pane is put under the page whatever parent
    // the factory gave it.
    pane->setParent(c.memberCentrePage);
    pane->setObjectName(QStringLiteral("会员中心网页"));
    pane->setGeometry(0, 24, 792, 472);
    memberCentreViewport_->FillToBottom(pane);
}

void MainWindow::BuildBackgroundStrip() {
    auto& c = controls_;
    c.backgroundStrip = new QWidget(c.tabs);
    c.backgroundStrip->setObjectName(QStringLiteral("后台任务_状态条"));
    auto* row = new QHBoxLayout(c.backgroundStrip);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    c.backgroundNotice = new QLabel(c.backgroundStrip);
    c.backgroundNotice->setObjectName(QStringLiteral("后台任务_提示_标签"));
    c.backgroundNotice->hide();
    c.fullAutoStatus = new QLabel(c.backgroundStrip);
    c.fullAutoStatus->setObjectName(QStringLiteral("后台任务_全自动_标签"));
    c.fullAutoStatus->hide();
    c.autoShippingStatus = new QLabel(c.backgroundStrip);
    c.autoShippingStatus->setObjectName(QStringLiteral("后台任务_自动发货_标签"));
    c.backgroundPauseButton = new QPushButton(QStringLiteral("暂停"), c.backgroundStrip);
    c.backgroundPauseButton->setObjectName(QStringLiteral("后台任务_暂停_按扭"));
    c.backgroundPauseButton->setEnabled(false);
    c.fullAutoSettingsButton = new QPushButton(QStringLiteral("全自动设置"), c.backgroundStrip);
    c.fullAutoSettingsButton->setObjectName(QStringLiteral("后台任务_全自动设置_按扭"));
    row->addWidget(c.backgroundNotice);
    row->addWidget(c.fullAutoStatus);
    row->addWidget(c.autoShippingStatus);
    row->addWidget(c.backgroundPauseButton);
    row->addWidget(c.fullAutoSettingsButton);
    c.tabs->setCornerWidget(c.backgroundStrip, Qt::TopRightCorner);
    c.backgroundStrip->show();
}

void MainWindow::WireEvents() {
    auto& c = controls_;
    connect(c.loginButton, &QPushButton::clicked, this, [this] { Call(handlers_.login); });
    connect(c.giftList, &QComboBox::activated, this,
            [this](int index) { Call(handlers_.giftSelected, index); });
    connect(c.checkButton, &QPushButton::clicked, this, [this] { Call(handlers_.checkAddresses); });
    connect(c.checkedList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { Call(handlers_.checkedListHeaderClicked, column); });
    connect(c.checkedList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        controls_.rowMenu->popup(controls_.checkedList->viewport()->mapToGlobal(at));
    });
    connect(c.rowMenu->actions().constFirst(), &QAction::triggered, this,
            [this] { Call(handlers_.deleteSelectedRows); });
    connect(c.orderLookupToggle, &QPushButton::clicked, this, [this] {
        controls_.orderLookupGroup->setHidden(!controls_.orderLookupGroup->isHidden());
    });
    connect(c.orderLookupButton, &QPushButton::clicked, this,
            [this] { Call(handlers_.orderLookup); });
    connect(c.tabs, &QTabWidget::currentChanged, this, [this] {
        if (reloadWhenShown_ && controls_.tabs->currentWidget() == memberCentreViewport_)
            ReloadMemberCentre();
    });
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reload, &QShortcut::activated, this, [this] {
        if (controls_.tabs->currentWidget() == memberCentreViewport_) ReloadMemberCentre();
    });
    connect(c.placeOrderButton, &QPushButton::clicked, this,
            [this] { Call(handlers_.placeOrder); });
    connect(c.shopLoginButton, &QPushButton::clicked, this, [this] { Call(handlers_.shopLogin); });
    connect(c.fetchOrdersButton, &QPushButton::clicked, this,
            [this] { Call(handlers_.fetchOrders); });
    connect(c.batchShippingButton, &QPushButton::clicked, this,
            [this] { Call(handlers_.batchShipping); });
    connect(c.backgroundPauseButton, &QPushButton::clicked, this,
            [this] { Call(handlers_.pauseBackground); });
    connect(c.fullAutoSettingsButton, &QPushButton::clicked, this,
            [this] { Call(handlers_.fullAutoSettings); });

    BrowserPaneEvents events;
    events.urlLoadBegins = [this](const std::string&) {
        ApplyBrowserStorage(*controls_.memberCentre, runDirectory_);
    };
    events.downloadRequested = [this](const std::string& url) {
        Call(handlers_.downloadRequested, url);
    };
    c.memberCentre->SetEvents(std::move(events));
}

void MainWindow::LoadRememberedLogin() {
    // The namespace qualifier is required: the unqualified name would find this method, which
    // hides the free function of the same name.
    const RememberedLogin login =
        tovanu::LoadRememberedLogin(ProfileFile(LoginSettingsPath(runDirectory_)));
    controls_.rememberPassword->setChecked(login.remember);
    // The file's texts are GBK and are converted for display. Both boxes are filled whatever the
    // state of login.remember, which sets only the check box.
    controls_.accountBox->setText(FromGbk(login.loginName));
    controls_.passwordBox->setText(FromGbk(login.password));
}

void MainWindow::ApplyLayout() {
    if (!controls_.memberCentre) return;  // still being built
    const MainLayout layout = ComputeMainLayout(width(), height());
    auto& c = controls_;
    Resize(c.tabs, layout.tab);
    Resize(c.background, layout.background);
    Resize(c.recipientArea, layout.area);
    Resize(c.beforeGroup, layout.beforeGroup);
    Resize(c.afterGroup, layout.afterGroup);
    // Uses the height that the group really got, so it must follow the group's Resize. It differs
    // from afterGroupTop once the clamping takes effect: a window 80 high gives a group height of
    // -7 and an afterGroupTop of 33, but the group is applied with height 0 and this one starts at
    // 40.
    c.afterGroup->move(c.afterGroup->x(), c.beforeGroup->height() + 40);
    Resize(c.addressBox, layout.beforeBox);
    Resize(c.checkedList, layout.afterList);
    QWidget* browser = c.memberCentre->Widget();
    // ComputeMainLayout supplies only the width; the height depends on the pane's place in its
    // page, so the viewport is asked for it.
    Resize(browser, {layout.browserWidth, memberCentreViewport_->HeightToBottom(browser)});
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyLayout();
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WinIdChange) {
        // Once the browser engine's page view appears, Qt replaces the native
        // window by one that can show it; a window manager maps the new one
        // at its normal size. A report of the normal state shortly after is
        // answered by maximising again; later ones are the user's doing.
        if (nativeWindowSeen_ && (windowState() & Qt::WindowMaximized) && !remaximise_) {
            remaximise_ = true;
            QTimer::singleShot(kRemaximiseMs, this, [this] { remaximise_ = false; });
        }
        nativeWindowSeen_ = true;
    }
    return QWidget::event(event);
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
        // Restored: a window open over this one, minimised with it, comes back too.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
            if (modal->isMinimized())
                modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
            modal->show();
            modal->raise();
            modal->activateWindow();
        }
    }
    if (event->type() != QEvent::WindowStateChange || !remaximise_) return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    remaximise_ = false;
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (handlers_.closing && !handlers_.closing()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

}  // namespace tovanu
