/*
 * Builds the text of the marketplace requests by plain concatenation, keeping no state between
 * calls. The caller's MarketHosts supplies the host parts, so address, Origin and Referer follow
 * the same configuration, while the remaining text is fixed. Nothing is sent or escaped here;
 * values are inserted exactly as given.
 */
#include "shop/ShopHeaders.h"

namespace tovanu {

namespace {

constexpr char kUserAgent[] =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:87.0) Gecko/20100101 Firefox/87.0";
constexpr char kAcceptLanguage[] =
    "Accept-Language: zh-CN,zh;q=0.8,zh-TW;q=0.7,zh-HK;q=0.5,en-US;q=0.3,en;q=0.2";
constexpr char kAcceptPage[] =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";

}  // namespace

std::string TradeHostHeaders(const MarketHosts& hosts) {
    const std::string origin = hosts.TradeOrigin();
    // The first operand has to be a std::string, because two character arrays cannot be joined
    // with +. Each later piece brings its own leading CR LF, which keeps the block free of a
    // trailing one.
    return std::string(kUserAgent) +
           "\r\nAccept: application/json, text/javascript, */*; q=0.01\r\n" + kAcceptLanguage +
           "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8"
           "\r\nX-Requested-With: XMLHttpRequest"
           "\r\nOrigin: " +
           origin +
           "\r\nConnection: keep-alive"
           "\r\nReferer: " +
           origin +
           "/trade/itemlist/list_sold_items.htm?action=itemlist/"
           "SoldQueryAction&event_submit_do_query=1&auctionStatus=PAID&tabCode=waitSend&"
           "\r\nTE: Trailers";
}

std::string ConsignFormHeaders(const MarketHosts& hosts) {
    // Host takes the bare host name, unlike the Origin and Referer lines of the other blocks,
    // which need the full origin.
    return "Host: " + hosts.logisticsHost + "\r\n" + kUserAgent + "\r\n" + kAcceptPage + "\r\n" +
           kAcceptLanguage +
           "\r\nConnection: keep-alive"
           "\r\nUpgrade-Insecure-Requests: 1"
           "\r\nCache-Control: max-age=0";
}

// The order number closes the Referer and the whole block. It must arrive encoded, since a raw &
// or space would change the address. The string_view is copied into a std::string for the
// concatenation.
std::string ConsignPostHeaders(const MarketHosts& hosts, std::string_view tradeIdEncoded) {
    const std::string origin = hosts.LogisticsOrigin();
    return std::string(kUserAgent) + "\r\n" + kAcceptPage + "\r\n" + kAcceptLanguage +
           "\r\nContent-Type: application/x-www-form-urlencoded"
           "\r\nOrigin: " +
           origin +
           "\r\nConnection: keep-alive"
           "\r\nUpgrade-Insecure-Requests: 1"
           "\r\nTE: Trailers"
           "\r\nReferer:" +
           origin + "/user/consign.htm?trade_id=" + std::string(tradeIdEncoded);
}

std::string SoldOrdersUrl(const MarketHosts& hosts) {
    return hosts.TradeOrigin() +
           "/trade/itemlist/asyncSold.htm?event_submit_do_query=1&_input_charset=utf8&=";
}

std::string SoldOrdersBody(int page) {
    // The number is appended last, so prePageNo must stay the final field. Page 3 ends the body
    // with prePageNo=3 while pageNum remains 1.
    return "action=itemlist%2FSoldQueryAction&auctionType=0&buyerNick=&close=0&dateBegin=0&"
           "dateEnd=0&logisticsService=&orderStatus=PAID&pageNum=1&pageSize=15&queryMore=true&"
           "queryOrder=desc&rateStatus=&refund=&rxAuditFlag=0&rxElectronicAllFlag=0&"
           "rxElectronicAuditFlag=0&rxHasSendFlag=0&rxOldFlag=0&rxSendFlag=0&rxSuccessflag=0&"
           "rxWaitSendflag=0&sellerNick=&tabCode=waitSend&tradeTag=0&useCheckcode=false&"
           "useOrderInfo=false&errorCheckcode=false&prePageNo=" +
           std::to_string(page);
}

}  // namespace tovanu
