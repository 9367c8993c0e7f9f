// The workspace window: the pages "业务中心" and "网页版会员中心" with every
// control under its Chinese objectName, the layout on resize, the
// remembered login and the member-centre browser pane.
//
// The window only wires events: each control's event calls the matching
// MainWindowHandlers entry, which the modules that own the behaviour set.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "gui/BrowserPane.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace tovanu {

class PageViewport;

struct MainWindowControls {
    QTabWidget* tabs = nullptr;                  // 业务中心_选择夹
    QWidget* businessPage = nullptr;             // page "业务中心"
    QWidget* memberCentrePage = nullptr;         // page "网页版会员中心"
    QGroupBox* background = nullptr;             // 背景_分组框
    QGroupBox* memberGroup = nullptr;            // 分组框1
    QLineEdit* accountBox = nullptr;             // 用户帐号框
    QLineEdit* passwordBox = nullptr;            // 用户密码框
    QCheckBox* rememberPassword = nullptr;       // 记住密码
    QPushButton* loginButton = nullptr;          // 登陆按扭
    QLabel* balanceValue = nullptr;              // 标签会员余额
    QLabel* levelValue = nullptr;                // 标签会员等级
    QGroupBox* shippingGroup = nullptr;          // 分组框2
    QComboBox* giftList = nullptr;               // 礼品列表
    QComboBox* senderList = nullptr;             // 发货地址列表
    QLabel* giftOrigin = nullptr;                // 当前选择的礼品地址
    QLabel* giftPrice = nullptr;                 // 标签礼品价格
    QGroupBox* functionGroup = nullptr;          // 分组框_功能区
    QPushButton* orderLookupToggle = nullptr;    // 订单区分器_按钮
    QPushButton* checkButton = nullptr;          // 按钮1
    QPushButton* placeOrderButton = nullptr;     // 下单按扭
    QLabel* shopName = nullptr;                  // 店铺名称_标签
    QPushButton* shopLoginButton = nullptr;      // 添加店铺_按扭
    QPushButton* fetchOrdersButton = nullptr;    // 订单获取_按扭1
    QPushButton* batchShippingButton = nullptr;  // 批量发货_按扭
    QGroupBox* recipientArea = nullptr;          // 分组框_收货信息区
    QGroupBox* beforeGroup = nullptr;            // 分组框_检测前地址
    QPlainTextEdit* addressBox = nullptr;        // 检测前地址_编辑框
    QGroupBox* orderLookupGroup = nullptr;       // 订单区分器_分组框
    QPlainTextEdit* orderNumbersBox = nullptr;   // 订单区分器_编辑框
    QPushButton* orderLookupButton = nullptr;    // 区分器_按扭
    QGroupBox* afterGroup = nullptr;             // 分组框_检测后地址
    QTreeView* checkedList = nullptr;            // 检测后地址_超级列表框
    QMenu* rowMenu = nullptr;                    // 右键菜单
    BrowserPane* memberCentre = nullptr;         // 会员中心网页
    // The status strip of background work, right of the tabs, on every page:
    // the 全自动 line (shown while it is on), then the 自动发货 line.
    QWidget* backgroundStrip = nullptr;            // 后台任务_状态条
    QLabel* backgroundNotice = nullptr;            // 后台任务_提示_标签
    QLabel* fullAutoStatus = nullptr;              // 后台任务_全自动_标签
    QLabel* autoShippingStatus = nullptr;          // 后台任务_自动发货_标签
    QPushButton* backgroundPauseButton = nullptr;  // 后台任务_暂停_按扭 "暂停"/"继续"
    QPushButton* fullAutoSettingsButton = nullptr;  // 后台任务_全自动设置_按扭 "全自动设置"
};

// What the window's events do; an unset entry does nothing.
struct MainWindowHandlers {
    std::function<void()> login;                  // 登陆按扭 clicked
    std::function<void(int index)> giftSelected;  // 礼品列表 item selected
    std::function<void()> checkAddresses;         // 按钮1 clicked
    std::function<void(int column)> checkedListHeaderClicked;
    std::function<void()> deleteSelectedRows;                       // 右键菜单 "删除选中"
    std::function<void()> orderLookup;                              // 区分器_按扭 clicked
    std::function<void()> placeOrder;                               // 下单按扭 clicked
    std::function<void()> shopLogin;                                // 添加店铺_按扭 clicked
    std::function<void()> fetchOrders;                              // 订单获取_按扭1 clicked
    std::function<void()> batchShipping;                            // 批量发货_按扭 clicked
    std::function<void(const std::string& url)> downloadRequested;  // 会员中心网页
    std::function<void()> pauseBackground;   // 后台任务_暂停_按扭 clicked
    std::function<void()> fullAutoSettings;  // 后台任务_全自动设置_按扭 clicked
    // The seller asks to close the window; false keeps it open.
    std::function<bool()> closing;
};

using BrowserPaneFactory = std::function<BrowserPane*(QWidget* parent)>;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Runs the creation sequence: caption, remembered login, maximised state,
    // browser storage under runDirectory/cookie/, and the member-centre pane
    // opened at "http://" + siteDomain (GBK).
    MainWindow(std::filesystem::path runDirectory, const std::string& siteDomain,
               const BrowserPaneFactory& makePane, QWidget* parent = nullptr);

    const MainWindowControls& Controls() const { return controls_; }
    const std::filesystem::path& RunDirectory() const { return runDirectory_; }
    void SetHandlers(MainWindowHandlers handlers) { handlers_ = std::move(handlers); }
    // Each module sets the entries it owns.
    MainWindowHandlers& Handlers() { return handlers_; }

    // Loads the member-centre page again (its current address, else the
    // site's root). F5 does it while the page is shown.
    void ReloadMemberCentre();
    // Reloads the member-centre page now if it is shown, else the next
    // time its tab is: after an order, so its lists and balance are new.
    void ReloadMemberCentreWhenShown();

signals:
    // The user closed the window; the program ends.
    void Closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildBusinessPage();
    void BuildMemberCentrePage(const BrowserPaneFactory& makePane);
    void BuildBackgroundStrip();
    void WireEvents();
    void LoadRememberedLogin();
    void ApplyLayout();

    std::filesystem::path runDirectory_;
    MainWindowControls controls_;
    PageViewport* businessViewport_ = nullptr;
    PageViewport* memberCentreViewport_ = nullptr;
    bool nativeWindowSeen_ = false;  // a native window was made before
    bool remaximise_ = false;        // maximise again when reported normal
    std::string siteRoot_;           // "http://" + the domain, UTF-8
    bool reloadWhenShown_ = false;   // the member-centre page, on its tab's next showing
    MainWindowHandlers handlers_;
};

// The window caption: "Tovanu--" + site display name + " 当前版本:1.8".
QString MainWindowCaption();

}  // namespace tovanu
