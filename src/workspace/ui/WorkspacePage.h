// The handlers of the page "业务中心" and of the member-centre downloads:
// member login and the catalogue lists, the price label, address checking,
// the checked list's header and menu, the order-number lookup, order
// placement and saving a download. Each handler is a public member so tests
// can call it directly; the constructor wires them to MainWindow's events.
// Every member-site request (the login, the two lists, the lookup, the
// check of earlier orders and the placement) runs with a panel whose "停止"
// cuts it off (StopPanel); a member site that gives no usable reply (none,
// or not JSON) is named as the cause ("会员站没有回应").
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/MainWindow.h"
#include "journal/ShipmentJournal.h"
#include "member/MemberApi.h"
#include "workspace/ui/RecipientListModel.h"

namespace tovanu {

class StopPanel;

struct WorkspaceContext {
    MemberApi* memberApi = nullptr;
    std::vector<std::string>* giftRecords = nullptr;    // entry i at index i - 1
    std::vector<std::string>* senderRecords = nullptr;  // entry i at index i - 1
    std::string siteDomain;                             // GBK
    // The shipment journal; with `journalRequired` and none, nothing is ordered.
    ShipmentJournal* journal = nullptr;
    bool journalRequired = false;
};

struct WorkspaceHooks {
    // After a successful order; the batch-shipping window's own checks run
    // inside.
    std::function<void()> openBatchShipping;
    // Asks where to save a download, proposing `name`; empty when cancelled.
    std::function<QString(const QString& name)> askSavePath;
};

class WorkspacePage : public QObject {
    Q_OBJECT

public:
    WorkspacePage(MainWindow& window, WorkspaceContext context, WorkspaceHooks hooks = {});

    void Login();
    // False when "停止" cut the request off.
    bool FillGiftList();
    void FillSenderList();
    void UpdatePriceLabel();
    void LoginMemberCentre();
    // False when it stopped at a refusal or a bad line.
    bool CheckAddresses();
    void HeaderClicked(int column);
    void DeleteSelectedRows();
    void OrderLookup();
    void PlaceOrder();
    void SaveDownload(const std::string& url);

    // The rows of the checked list (检测后地址_超级列表框) and their check marks.
    RecipientListModel& Rows() const { return *rows_; }

    // The recipient box's text as GBK with CR LF line ends, and back.
    std::string BoxText() const;
    void SetBoxText(const std::string& gbk);

    // The panel with "停止" that every member-site request of the page shows
    // while it runs (made on first use).
    StopPanel* RequestPanel();

    // The clock an order is stamped with (seconds since the epoch); the
    // system clock unless set.
    void SetClock(std::function<std::int64_t()> now);

private:
    void OpenSiteRoot();
    // Runs `ask` with the request panel showing `text`; `stopped` is set when
    // "停止" cut it off before a usable reply came.
    JsonDocument AskWithPanel(const QString& text, const std::function<JsonDocument()>& ask,
                              bool* stopped);

    MainWindow& window_;
    const MainWindowControls& c_;
    WorkspaceContext context_;
    WorkspaceHooks hooks_;
    StopPanel* requestPanel_ = nullptr;
    RecipientListModel* rows_;  // owned by the list
    std::function<std::int64_t()> now_;
};

// The save dialog "文件保存" (objectName 文件下载框_通用框): filters
// "表格文件(*.xls)" and "所有文件(*.*)", the first one selected, default
// extension .xls. Returns the chosen path, empty when cancelled.
QString AskDownloadSavePath(const QString& proposedName);

}  // namespace tovanu
