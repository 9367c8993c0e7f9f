// The marketplace client: the shop session check, the import of the shop's
// orders awaiting shipment into the recipient box, and the offline
// consignment of one order.
//
// Every request goes through WinHttpApiRequest (an import's detail pages
// through WinHttpApiBatch, up to four at once) over HTTPS with a fixed
// header block of its kind and a fresh copy of one ShopCookie text (the
// trade cookie for the trade host, the logistics cookie for the logistics
// host); replies never change the ShopCookie. What the operations read and
// change on the main window goes through a ShopView. Texts are GBK.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/WinHttpApiBatch.h"
#include "http/WinHttpApiRequest.h"
#include "journal/ShipmentJournal.h"

#include "shop/ConsignOutcome.h"
#include "shop/ConsignPage.h"
#include "shop/ImportProgress.h"
#include "shop/MarketHosts.h"
#include "shop/ShopCookie.h"
#include "shop/ShopView.h"

namespace tovanu {

class OrderNumberIndex;

// One order to consign, filled from a placed gift order.
struct ConsignRequest {
    std::string companyCode;  // courier company code as the marketplace knows it
    std::string mailNo;       // tracking number
    std::string tradeId;      // marketplace order number
};

class ShopClient {
public:
    // Sends one request; WinHttpApiRequest unless a caller (a benchmark
    // timing the transport) puts its own in between.
    using Transport =
        std::function<std::string(const std::string& url, const WinHttpApiRequestOptions&)>;

    // `runDirectory` holds config/tmp, where each consignment reply is kept.
    // The cookie and the view must outlive the client; the view may be set
    // later (before the first import).
    ShopClient(ShopCookie& cookie, std::filesystem::path runDirectory, MarketHosts hosts = {},
               ShopView* view = nullptr, Transport transport = {});

    void SetView(ShopView* view) { view_ = view; }
    ShopView* View() const { return view_; }
    // Records every consignment attempt and keeps orders that already got a
    // gift out of the import. Once set, a null journal (one that could not
    // be opened) means no consignment is posted at all.
    void SetJournal(ShipmentJournal* journal) {
        journal_ = journal;
        journalSet_ = true;
    }
    const MarketHosts& Hosts() const { return hosts_; }
    // Seconds since the epoch for the journal's times; the system clock
    // unless a test sets its own.
    void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

    // The fetch button: disables it and imports from page 1.
    void StartImport();
    // Imports the orders awaiting shipment from page `page` (below 1 counts
    // as 1) to the last page: one recipient line per order not yet in the
    // box. A page's detail pages are fetched up to four at once, each read
    // whole, their lines kept in the list's order. The view shows the
    // progress; a stop it asks for ends the import before the next request
    // (those under way still complete), and a request the stop cut off
    // (status 714) ends it at once, without counting that request. A request that got no
    // answer (nothing, or a reply broken off) ends it at once too, the
    // page's orders not yet asked for named with it; a detail page that is
    // the login page ends it with LoginLapsedText. Ends with exactly one
    // message ("获取完成", "已停止获取", "淘宝无应答，请检查网络", "店铺可能已过期，
    // 请重新登陆店铺" when the list's reply is no list, or one naming a page
    // whose reply is not the page asked for, each followed by the counts,
    // which name the orders whose detail page gave no usable reply) and the
    // fetch button enabled again. Lines appended stay in every case.
    void FetchSoldPage(int page);

    // The walk of FetchSoldPage a page at a time, for work that lets the
    // event loop run between pages: Next() reads one page's list and its
    // details; false once the walk ended (its one message shown). The view
    // is the client's at each call; the box is read at the first.
    class SoldPageWalk {
    public:
        SoldPageWalk(ShopClient& client, int page);
        ~SoldPageWalk();
        SoldPageWalk(const SoldPageWalk&) = delete;
        SoldPageWalk& operator=(const SoldPageWalk&) = delete;

        bool Next();

    private:
        struct State;

        // The walk's end: the lines read go into the box, the message shown.
        bool End(const std::string& message);

        ShopClient& client_;
        std::unique_ptr<State> state_;
    };
    // Appends the recipient line of one order, unless the box already holds
    // its number as a whole number.
    void ImportOrderAddress(std::string_view orderNumber);
    // True when the sold-orders query for page 1 with the trade cookie gives
    // a list (page.pageSize present).
    bool CheckSession();
    // Fetches the order's consignment form, posts it back with the offline
    // action, the tracking number and the company code, and keeps the reply
    // in config/tmp. Nothing is posted unless the page arrived whole, holds
    // the order marker and the page's token and order number, the journal
    // grants its claim of the order, and no earlier post of ours may still
    // land (then the order is only checked). After a post the form page is
    // fetched once more: the marketplace's page saying this order cannot be
    // consigned means shipped, the form again means refused; any other page
    // leaves it unknown. A stop of the running work during the form fetch
    // gives kStopped (nothing posted, nothing recorded); one that cuts the
    // post off, unknown.
    ConsignOutcome ConsignOrder(const ConsignRequest& request);
    // The form body from the order's consignment form page, without the
    // tracking fields; empty when the page has no order marker.
    std::string BuildConsignForm(const ConsignRequest& request);

    static std::string ShippedText();
    static std::string NotAwaitingText();
    static std::string LoginExpiredText();
    // "发货失败：淘宝未接受", with the reply's error text in brackets when
    // there is one.
    static std::string RejectedText(const std::string& replyError);
    static std::string UnknownText();
    // "结果未知：淘宝返回了无法识别的页面，已保存": a whole page of no kind we know.
    static std::string UnrecognisedText();
    // The marketplace's busy page, before a post (nothing posted) and after one.
    static std::string BusyText();
    static std::string BusyAfterPostText();
    // "结果未知，上次发货请求可能仍在处理，N秒后再核对": an earlier post of
    // ours may still land for `secondsLeft` seconds.
    static std::string InFlightText(std::int64_t secondsLeft);
    // A post may land until its whole-call limit and a margin have passed
    // since it left; until then the order is checked, never posted again.
    static constexpr std::int64_t kPostLandsWithin =
        WinHttpApiRequestOptions::WholeCallSeconds(0) + 60;
    static std::string NoAnswerText();
    // "已发货（经核对）": an earlier post of ours, whose result was unknown,
    // found shipped.
    static std::string CheckedShippedText();
    // "未发货：" and why the journal cannot take the posting entry.
    static std::string NoJournalText(const std::string& reason);
    // Nothing posted: the form page was cut short or is no whole document.
    static std::string FormCutText();
    // Nothing posted: the form page lacks these fields (the token and the like).
    static std::string FormFieldsMissingText(const std::vector<std::string>& fields);
    // The list's reply came but is no list (the login page, say).
    static std::string ExpiredText();
    // "淘宝无应答，请检查网络": a request got nothing back, or a reply broke off.
    static std::string MarketSilentText();
    // "店铺登陆已过期，请重新登陆店铺后再获取（已取15单）": a detail page was
    // the login page.
    static std::string LoginLapsedText(const ImportProgress& progress);
    static std::string FinishedText();
    static std::string StoppedText();
    // The message for a reply to page `asked` that holds page `answered`.
    static std::string WrongPageText(long asked, long answered);
    // The import's final messages with its counts: "获取完成：共3页，新增25单",
    // "已停止获取：已取第2页（共3页），新增16单"; after the expiry and the
    // wrong-page texts the counts follow "。".
    static std::string FinishedText(const ImportProgress& progress);
    static std::string StoppedText(const ImportProgress& progress);
    static std::string WithCounts(const std::string& message, const ImportProgress& progress);

private:
    std::string SoldOrdersQuery(int page, std::string* status = nullptr, bool* whole = nullptr);
    // What became of one order's detail page.
    struct DetailResult {
        bool added = false;      // the appended line holds an order (is not empty)
        bool cancelled = false;  // a stop cut the request off
        bool noAnswer = false;   // nothing came back, or the reply broke off
        bool loginPage = false;  // the login page came instead
        // Why no usable page came ("淘宝无应答", "淘宝返回错误", "详情页无数据",
        // "店铺登陆已过期"); "" when one did.
        std::string noDetailCause;
        // The note naming an order whose line is too long ("订单…地址过长").
        std::string leftOut;
    };
    // Fetches the order's detail page and appends its line; with `pending`,
    // the line is added there for the caller to put into the box.
    DetailResult ImportOrder(std::string_view orderNumber, OrderNumberIndex& index,
                             std::string* pending = nullptr);
    // One detail page's reply as the transport gave it.
    struct DetailReply {
        std::string page;
        std::string status;
        std::string location;
        bool whole = false;
        std::string cookies;  // the request's cookie text, then the reply's merged in
        std::string headers;  // the reply's header block
    };
    // What the order's detail page says, its line appended as ImportOrder does.
    DetailResult ReadDetail(std::string_view orderNumber, const DetailReply& reply,
                            OrderNumberIndex& index, std::string* pending);
    std::string DetailUrl(std::string_view orderNumber) const;
    // Fetches the detail pages of `numbers` (WinHttpApiBatch: up to four at
    // once; one at a time through a transport put in between) and hands
    // each reply over in their order; a handler that returns false ends the
    // fetch, and `mayStart` is asked before each request leaves.
    using DetailHandler = std::function<bool(std::size_t index, const DetailReply& reply)>;
    void FetchDetails(const std::vector<std::string>& numbers, const DetailHandler& onReply,
                      const std::function<bool()>& mayStart);
    void ShowProgress(const ImportProgress& progress);
    bool StopRequested();
    // `status` (optional) receives "200 OK" and the like, `location` the
    // last redirect's target, `whole` whether the body arrived whole.
    std::string Request(const std::string& url, int method, const std::string& body,
                        const std::string& cookie, const std::string& headers,
                        std::string* status = nullptr, std::string* location = nullptr,
                        bool* whole = nullptr);
    struct ConsignPage {
        bool answered = false;   // a 2xx reply came
        bool cancelled = false;  // a stop cut the request off
        ConsignPageKind kind = ConsignPageKind::kUnreadable;
        std::string text;
    };
    ConsignPage FetchConsignPage(const std::string& tradeId);
    void EndImport(const std::string& message);
    ConsignOutcome ConsignWithRecord(const ConsignRequest& request);
    // Whether the order stands in the marketplace's list of orders awaiting
    // shipment, every page of it read whole and being the page asked for;
    // none when the list could not be read so.
    std::optional<bool> InAwaitingList(const std::string& tradeId);
    // A page of no kind we know: kept in config/tmp, and the result unknown.
    ConsignOutcome Unrecognised(const ConsignRequest& request, const std::string& page);
    // An earlier post that left at `sentAt` may still land: recorded, not sent.
    ConsignOutcome InFlight(const ConsignRequest& request, std::int64_t sentAt, std::int64_t now);
    // Records an attempt that ended before a post.
    ConsignOutcome Unsent(const ConsignRequest& request, ConsignOutcome outcome);

    ShopCookie& cookie_;
    std::filesystem::path runDirectory_;
    MarketHosts hosts_;
    ShopView* view_;
    Transport transport_;
    std::int64_t Now() const;

    ShipmentJournal* journal_ = nullptr;
    bool journalSet_ = false;
    std::function<std::int64_t()> clock_;
};

}  // namespace tovanu
