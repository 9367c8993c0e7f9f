#include "workspace/ui/WorkspacePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <algorithm>
#include <ctime>
#include <functional>
#include <future>
#include <optional>

#include "data/Charset.h"
#include "data/Text.h"
#include "gui/FittedColumns.h"
#include "gui/Notifier.h"
#include "gui/QtText.h"
#include "gui/SaveDialogs.h"
#include "gui/StopPanel.h"
#include "settings/RememberedLogin.h"
#include "settings/SettingsFiles.h"
#include "workspace/OrderRequest.h"
#include "workspace/PlacementGuard.h"
#include "workspace/PriceLabel.h"
#include "workspace/RecipientDuplicates.h"
#include "workspace/RecipientLines.h"
#include "workspace/ui/DownloadSaver.h"

namespace tovanu {

namespace {

// The box's text as the check leaves it when GBK holds every character:
// without half- or full-width spaces at its ends, its full-width commas
// turned into ASCII ones.
QString WithAsciiCommas(const QString& shown) {
    const auto space = [](QChar c) { return c == u' ' || c == u'\u3000'; };
    qsizetype begin = 0, end = shown.size();
    while (begin < end && space(shown[begin]))
        ++begin;
    while (end > begin && space(shown[end - 1]))
        --end;
    QString text = shown.sliced(begin, end - begin);
    text.replace(u'\uFF0C', u',');
    return text;
}

// The box's document takes `text` straight, the caret at its start, as the
// editor's own setPlainText leaves it; that one also lays the editor's
// character format over every line again, a seventh more for a long box.
void Refill(QPlainTextEdit& box, const QString& text) {
    box.document()->setPlainText(text);
    box.moveCursor(QTextCursor::Start);
}

struct CheckedBox {
    RecipientCheck check;
    std::vector<int> duplicateOf;
    // Set when the box must show other than its rewritten text.
    std::optional<QString> correction;
};

void Say(std::string_view utf8) {
    Notify(charset::Gbk(utf8));
}

bool RefuseWithoutSelections(const MainWindowControls& c) {
    if (c.giftList->currentIndex() < 0) {
        Say("请先选择礼品，如果没有礼品请确认有进行登陆");
        return true;
    }
    if (c.senderList->currentIndex() < 0) {
        Say("请先选择发货地址，如果没有发货地址可去网页版进行设置");
        return true;
    }
    return false;
}

// The record behind the selected item of a catalogue list, "" when none.
std::string SelectedRecord(const QComboBox* list, const std::vector<std::string>& records) {
    const int k = list->currentData().toInt();
    if (k < 1 || static_cast<std::size_t>(k) > records.size()) return {};
    return records[static_cast<std::size_t>(k) - 1];
}

// True when no usable reply came back (nothing, or not JSON).
bool NoReply(const JsonDocument& reply) {
    return reply.GetText("status").empty() && reply.GetText("msg").empty();
}

// The second line that names an unreachable member site.
constexpr std::string_view kNoReplyLine = "\n会员站没有回应，请检查网络";

std::string ToUtf8(const std::string& gbk) {
    return charset::GbkToUtf8(gbk);
}

// Fills `list` from the reply's `list` array: one item per element with its
// 1-based index as item data and its JSON in `records`. The item whose `idKey`
// equals the reply's `wantedKey` is selected (the last such one); none when no
// item matches (set explicitly: a drop-down list selects its first item on
// its own).
// The selected element, or an empty document.
JsonDocument FillList(const JsonDocument& reply, QComboBox* list, std::vector<std::string>& records,
                      const char* wantedKey, const char* idKey,
                      const std::function<std::string(const JsonDocument&)>& textOf) {
    list->clear();
    records.clear();
    if (reply.GetText("status") != "1") return {};
    const JsonDocument items = reply.GetObject("list");
    const int count = items.GetCount("");
    const std::string wanted = reply.GetText(wantedKey);
    int selected = -1;
    JsonDocument selectedItem;
    for (int i = 1; i <= count; ++i) {
        JsonDocument item = items.GetArrayItem(i - 1);
        list->insertItem(i - 1, FromGbk(textOf(item)), i);
        records.push_back(item.ToJson());
        if (wanted == item.GetText(idKey)) {
            selected = i - 1;
            selectedItem = std::move(item);
        }
    }
    list->setCurrentIndex(selected);
    return selectedItem;
}

}  // namespace

WorkspacePage::WorkspacePage(MainWindow& window, WorkspaceContext context, WorkspaceHooks hooks)
    : QObject(&window),
      window_(window),
      c_(window.Controls()),
      context_(std::move(context)),
      hooks_(std::move(hooks)),
      rows_(new RecipientListModel(c_.checkedList)),
      now_([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {
    c_.checkedList->setModel(rows_);
    // The columns as wide as their texts (100 at least), the last one takes
    // the room left; short of room the street gives first.
    std::vector<bool> yields(RecipientListModel::kColumnCount, false);
    yields[6] = true;
    new FittedColumns(
        c_.checkedList, std::vector<int>(RecipientListModel::kColumnCount, 100),
        [rows = rows_](int row, int column) { return rows->CellText(row, column).size(); },
        std::move(yields));
    if (!hooks_.askSavePath) hooks_.askSavePath = AskDownloadSavePath;
    MainWindowHandlers& h = window_.Handlers();
    h.login = [this] { Login(); };
    h.giftSelected = [this](int) { UpdatePriceLabel(); };
    h.checkAddresses = [this] {
        CheckAddresses();
        UpdatePriceLabel();
    };
    h.checkedListHeaderClicked = [this](int column) { HeaderClicked(column); };
    h.deleteSelectedRows = [this] { DeleteSelectedRows(); };
    h.orderLookup = [this] { OrderLookup(); };
    h.placeOrder = [this] { PlaceOrder(); };
    h.downloadRequested = [this](const std::string& url) { SaveDownload(url); };
    // A tick set or cleared changes what an order would charge.
    connect(rows_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.contains(Qt::CheckStateRole)) UpdatePriceLabel();
            });
}

std::string WorkspacePage::BoxText() const {
    return ToGbkLines(c_.addressBox->toPlainText());
}

void WorkspacePage::SetBoxText(const std::string& gbk) {
    c_.addressBox->setPlainText(FromGbkLines(gbk));
}

void WorkspacePage::Login() {
    MemberApi& api = *context_.memberApi;
    const std::string account = ToGbk(c_.accountBox->text());
    const std::string password = ToGbk(c_.passwordBox->text());
    bool stopped = false;
    const JsonDocument reply = AskWithPanel(
        QStringLiteral("正在登陆…"), [&] { return api.Login(account, password); }, &stopped);
    if (stopped) {
        Say("已停止登陆");
        return;
    }
    if (reply.GetText("status") != "1" || api.GetUserName().empty()) {
        Say(NoReply(reply) ? std::string("用户登陆失败").append(kNoReplyLine) : "用户登陆失败");
        return;
    }
    c_.levelValue->setText(FromGbk(api.GetLevel()));
    c_.balanceValue->setText(FromGbk(api.GetBalance()));
    Say("用户登陆成功");
    // A stop on the first list leaves the second one unasked.
    if (FillGiftList()) FillSenderList();
    LoginMemberCentre();
    ProfileFile loginFile(LoginSettingsPath(window_.RunDirectory()));
    StoreRememberedLogin(loginFile, c_.rememberPassword->isChecked(), account, password);
}

// A reply that came despite a stop still tells the request's outcome.
JsonDocument WorkspacePage::AskWithPanel(const QString& text,
                                         const std::function<JsonDocument()>& ask, bool* stopped) {
    StopPanel* panel = RequestPanel();
    panel->Begin(text);
    JsonDocument reply = ask();
    *stopped = panel->StopRequested() && NoReply(reply);
    panel->End();
    return reply;
}

bool WorkspacePage::FillGiftList() {
    bool stopped = false;
    const JsonDocument reply = AskWithPanel(
        QStringLiteral("正在获取礼品列表…"), [this] { return context_.memberApi->GetGiftTypes(); },
        &stopped);
    const JsonDocument selected =
        FillList(reply, c_.giftList, *context_.giftRecords, "lipin_in", "item_id",
                 [](const JsonDocument& item) { return item.GetText("lipin"); });
    if (stopped) {
        Say("已停止获取礼品列表");
        return false;
    }
    if (NoReply(reply)) Say(std::string("礼品列表获取失败").append(kNoReplyLine));
    if (c_.giftList->currentIndex() >= 0) {
        c_.giftOrigin->setText(FromGbk(selected.GetText("faddress")));
        c_.giftPrice->setText(FromGbk(UnitPriceText(selected.GetText("price"))));
    }
    return true;
}

void WorkspacePage::FillSenderList() {
    bool stopped = false;
    const JsonDocument reply = AskWithPanel(
        QStringLiteral("正在获取发货地址…"),
        [this] { return context_.memberApi->GetSenderAddresses(); }, &stopped);
    if (stopped) {
        Say("已停止获取发货地址");
    } else if (NoReply(reply)) {
        Say(std::string("发货地址获取失败").append(kNoReplyLine));
    }
    FillList(reply, c_.senderList, *context_.senderRecords, "address_in", "address_id",
             [](const JsonDocument& item) {
                 return item.GetText("consignee") + "," + item.GetText("mobile") + "," +
                        item.GetText("province") + " " + item.GetText("city") + " " +
                        item.GetText("district") + " " + item.GetText("address") + "," +
                        item.GetText("zipcode");
             });
}

void WorkspacePage::UpdatePriceLabel() {
    if (c_.giftList->currentIndex() < 0) return;
    JsonDocument gift;
    gift.Parse(SelectedRecord(c_.giftList, *context_.giftRecords));
    const std::string price = gift.GetText("price");
    if (price.empty()) {
        c_.giftOrigin->clear();
        c_.giftPrice->clear();
        return;
    }
    c_.giftOrigin->setText(FromGbk(gift.GetText("faddress")));
    // What an order would charge: the ticked rows only.
    const std::vector<bool> checked = rows_->CheckedStates();
    const auto count = static_cast<std::size_t>(std::count(checked.begin(), checked.end(), true));
    c_.giftPrice->setText(FromGbk(PriceLabelText(price, count)));
}

void WorkspacePage::LoginMemberCentre() {
    BrowserPane& pane = *c_.memberCentre;
    pane.ClearCookies();
    const BrowserHeaders headers{
        {"Accept", "application/json, text/javascript, */*; q=0.01"},
        {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
        {"User-Agent",
         "Mozilla/5.0 (iPhone; CPU iPhone OS 9_3_2 like Mac OS X) AppleWebKit/601.1.46 (KHTML, "
         "like Gecko) Mobile/13F69"},
        {"Cookie", ""},
    };
    const MemberApi& api = *context_.memberApi;
    const std::string body = MemberCentreLoginBody(api.GetUserName(), api.GetPassword());
    QPointer<WorkspacePage> self(this);
    pane.PostFromPage("http://" + ToUtf8(context_.siteDomain) + "/Login/index.html", headers, body,
                      [self](int, std::string) {
                          if (self) self->OpenSiteRoot();
                      });
}

void WorkspacePage::OpenSiteRoot() {
    c_.memberCentre->Navigate("http://" + ToUtf8(context_.siteDomain));
}

bool WorkspacePage::CheckAddresses() {
    if (RefuseWithoutSelections(c_)) return false;
    rows_->Clear();
    // Refilling a long box is the costly part: it takes its rewritten text
    // while the check runs on another core.
    const QString shown = c_.addressBox->toPlainText();
    const QString rewritten = WithAsciiCommas(shown);
    std::future<CheckedBox> checking =
        std::async(std::launch::async | std::launch::deferred, [&shown, &rewritten] {
            CheckedBox checked;
            const std::string before = ToGbkLines(shown);
            checked.check = CheckRecipientText(before);
            checked.duplicateOf = FindDuplicateRows(checked.check.rows);
            // What the box must show: the checked text, or the box's own
            // when the check changed nothing.
            QString wanted =
                checked.check.boxText != before ? FromGbkLines(checked.check.boxText) : shown;
            if (wanted != rewritten) checked.correction = std::move(wanted);
            return checked;
        });
    // Only a changed text is written: the write costs a full relayout.
    if (rewritten != shown) Refill(*c_.addressBox, rewritten);
    CheckedBox checked = checking.get();
    // A character that GBK cannot hold, say, reads otherwise after the check.
    if (checked.correction) Refill(*c_.addressBox, *checked.correction);
    RecipientCheck& check = checked.check;
    rows_->SetRows(std::move(check.rows), std::move(checked.duplicateOf));
    if (!check.message.empty()) {
        Notify(check.message);
        return false;
    }
    UpdatePriceLabel();
    return true;
}

void WorkspacePage::HeaderClicked(int column) {
    if (column == 0) rows_->InvertChecks();
}

void WorkspacePage::DeleteSelectedRows() {
    RecipientListModel& rows = *rows_;
    std::vector<bool> remove(static_cast<std::size_t>(rows.rowCount()), false);
    for (const QModelIndex& index : c_.checkedList->selectionModel()->selectedRows()) {
        if (index.row() >= 0 && index.row() < rows.rowCount())
            remove[static_cast<std::size_t>(index.row())] = true;
    }
    rows.RemoveRows(remove);
    std::string box;
    for (const RecipientRow& row : rows.Rows()) {
        box += RowToRecipientLine(row);
        box += "\r\n";
    }
    SetBoxText(box);
    UpdatePriceLabel();
}

void WorkspacePage::OrderLookup() {
    c_.orderLookupGroup->hide();
    const std::string orderNumbers = ToGbk(c_.orderNumbersBox->toPlainText());
    StopPanel* panel = RequestPanel();
    panel->Begin(QStringLiteral("正在查询订单地址…"));
    const JsonDocument reply = context_.memberApi->LookupOrderAddresses(orderNumbers, BoxText());
    const bool stopped = panel->StopRequested();
    panel->End();
    if (stopped) {
        Say("已停止查询");
        return;
    }
    if (NoReply(reply)) {
        Say("会员站没有回应，请检查网络后重试");
        return;
    }
    if (reply.GetText("status") == "1") {
        SetBoxText(std::string(text::Trim(reply.GetText("address"))));
        CheckAddresses();
    }
    Notify(reply.GetText("msg"));
}

void WorkspacePage::PlaceOrder() {
    if (RefuseWithoutSelections(c_)) return;
    if (rows_->rowCount() == 0) {
        Say("请先检测地址");
        return;
    }
    const std::vector<bool> checked = rows_->CheckedStates();
    // One marketplace order, or one person, getting two parcels is nearly
    // always a slip: the ticked rows that repeat one another need a yes.
    const std::string question = DuplicateQuestion(FindDuplicateRows(rows_->Rows(), checked));
    if (!question.empty() && !Confirm(question)) return;
    // A marketplace order that already got its gift, here or from another
    // computer, needs a yes too; every request is recorded before it leaves.
    const std::vector<RecipientRow>& rows = rows_->Rows();
    const std::int64_t now = now_();
    PlacementGuard guard(*context_.memberApi, context_.journal, context_.journalRequired);
    // The review asks the member site for its orders: it waits on the panel.
    StopPanel* checking = RequestPanel();
    checking->Begin(QStringLiteral("正在核对已下的订单…"));
    const std::string repeated = guard.Review(rows, checked, now);
    const bool reviewStopped = checking->StopRequested();
    checking->End();
    if (reviewStopped) {
        // Nothing recorded, nothing sent.
        Say("已停止核对，未下单");
        return;
    }
    if (!guard.Error().empty()) {
        Notify(guard.Error());
        return;
    }
    // An order found placed since costs what the site charged: show it.
    if (guard.SettledPlaced() > 0 && context_.memberApi->RefreshBalance()) {
        c_.balanceValue->setText(FromGbk(context_.memberApi->GetBalance()));
        c_.levelValue->setText(FromGbk(context_.memberApi->GetLevel()));
    }
    if (!repeated.empty() && !Confirm(repeated)) return;
    const std::string giftRecord = SelectedRecord(c_.giftList, *context_.giftRecords);
    JsonDocument gift;
    gift.Parse(giftRecord);
    if (!guard.Begin(rows, checked, gift.GetText("lipin"), ToGbk(c_.senderList->currentText()),
                     gift.GetText("price"), now)) {
        Notify(guard.Error());
        return;
    }
    const std::string receipt = ReceiptText(rows, checked);
    const std::string body =
        BuildOrderBody(giftRecord, SelectedRecord(c_.senderList, *context_.senderRecords), receipt);
    StopPanel* panel = RequestPanel();
    panel->Begin(QStringLiteral("正在下单…"));
    const JsonDocument reply = context_.memberApi->PlaceOrder(body);
    // A stopped request may have reached the site: unknown, like no reply.
    const bool stopped = panel->StopRequested();
    panel->End();
    if (stopped || NoReply(reply)) {
        // The order may or may not have been placed: keep everything. The
        // journal holds its rows as unknown until the site's list tells.
        Say("没有收到会员站的回复，下单结果未知。请先打开“批量发货”查看已下的订单，"
            "确认没有下单成功后再重新下单。");
        return;
    }
    if (reply.GetText("status") != "1") {
        Notify(reply.GetText("msg"));
        guard.Refused();
        return;  // kept for a fix and a retry
    }
    guard.Placed();
    // The ordered rows go; the unticked ones stay, in the list and the box.
    const auto unticked = std::count(checked.begin(), checked.end(), false);
    Notify(reply.GetText("msg") + (unticked > 0 ? charset::Gbk("（" + std::to_string(unticked) +
                                                               "行未勾选，已留在地址框）")
                                                : std::string()));
    // The charge as the site reports it.
    const std::string balance = reply.GetText("balance");
    if (!balance.empty()) c_.balanceValue->setText(FromGbk(balance));
    const std::string level = reply.GetText("level");
    if (!level.empty()) c_.levelValue->setText(FromGbk(level));
    rows_->RemoveRows(checked);
    std::string box;
    for (const RecipientRow& row : rows_->Rows()) {
        box += RowToRecipientLine(row);
        box += "\r\n";
    }
    SetBoxText(box);
    UpdatePriceLabel();
    // The member centre's order list and balance changed with this order.
    window_.ReloadMemberCentreWhenShown();
    if (hooks_.openBatchShipping) hooks_.openBatchShipping();
}

void WorkspacePage::SetClock(std::function<std::int64_t()> now) {
    now_ = std::move(now);
}

StopPanel* WorkspacePage::RequestPanel() {
    if (requestPanel_ == nullptr) {
        requestPanel_ =
            new StopPanel(&window_, QStringLiteral("会员站请求进度"), QStringLiteral("会员站请求"));
    }
    return requestPanel_;
}

void WorkspacePage::SaveDownload(const std::string& url) {
    DownloadSaver saver(*c_.memberCentre, hooks_.askSavePath, &window_);
    saver.Save(url);
}

QString AskDownloadSavePath(const QString& proposedName) {
    QFileDialog dialog(nullptr, QStringLiteral("文件保存"));
    dialog.setObjectName(QStringLiteral("文件下载框_通用框"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{QStringLiteral("表格文件(*.xls)"), QStringLiteral("所有文件(*.*)")};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(QStringLiteral("xls"));
    PrepareSaveDialog(dialog, proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    RememberSaveFolder(dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

}  // namespace tovanu
