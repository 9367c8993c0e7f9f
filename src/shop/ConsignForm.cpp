/*
 * Builds the body of a consignment post from the HTML of a form page. A static table lists copied
 * fields and fixed text in body order; ReadConsignForm first looks for the order identifier, then
 * collects the values of the named elements in one pass, and finally walks the table to write the
 * body. ConsignFieldNames is derived from that table, so a field added there is both collected and
 * sent. The name list is static, which lets the value map key on views into its strings.
 */
#include "shop/ConsignForm.h"

#include <optional>
#include <unordered_map>

#include "data/Encoding.h"
#include "data/HtmlDocument.h"
#include "shop/CollectBetween.h"

namespace tovanu {

namespace {

// One piece of the body: a field copied from the page, or fixed text.
struct BodyPiece {
    const char* name;  // field name; nullptr for fixed text
    FormEncoding encoding = FormEncoding::kA;
    // Apart from kSetUrl, this is appended as it stands, so it must already be percent-encoded and
    // bring its own leading '&'.
    const char* fixed = nullptr;
};

constexpr char kSetUrl[] = "J_SetUrl";  // fixed piece that names the logistics host

std::vector<BodyPiece> MakeTable() {
    std::vector<BodyPiece> table;
    // Names given here take the default encoding kA; a field that needs another one is pushed on
    // its own.
    const auto fields = [&table](std::initializer_list<const char*> names) {
        for (const char* name : names)
            table.push_back({name});
    };
    const auto fixed = [&table](const char* text) { table.push_back({nullptr, {}, text}); };
    // The table has to start with a field: fixed pieces bring a leading '&', and only the field
    // branch of ReadConsignForm omits the separator while the body is empty.
    fields({"source", "callUrl", "_tb_token_", "tradeId", "taobaoTradeId", "branchName",
            "branchCode", "courierName", "courierMobile", "courierId", "cpName"});
    fixed("&selected_tab=logis%3Aoffline");
    fields({"receiverDetail", "receiverZipCode", "receiverProvince", "receiverCity",
            "receiverDistrict", "receiverContactName", "receiverTown", "receiverPhone",
            "receiverTelePhone", "receiverMobilePhone", "fetcherContactName", "fetcherPhone",
            "fetcherMobilephone", "addressFull", "fetcherZipCode", "isOverSea", "flag",
            "forwardFlag", "province"});
    fixed("&action=user%2Fconsign_action");
    fields({"event_submit_do_online_consign"});
    fixed("&event_submit_do_offline_consign=1");
    fields({"event_submit_do_nosheet_consign", "event_submit_do_dummy",
            "event_submit_do_cod_consign", "event_submit_do_store_consign",
            "event_submit_do_refresh_address", "event_submit_do_refresh_store",
            "event_submit_do_store_cod_consign", "event_submit_do_refresh_address_ensured"});
    table.push_back({"event_submit_do_submit_oversea", FormEncoding::kB});
    fixed("&isFreshUser=false");
    fixed(kSetUrl);
    fields({"offlineNewFlag", "companyId"});
    fields({"_fmw.r._0.count", "_fmw.r._0.c", "_fmw.r._0.p", "_fmw.r._0.ci", "_fmw.r._0.d",
            "_fmw.r._0.to", "_fmw.r._0.i", "_fmw.r._0.di", "_fmw.r._0.coun", "_fmw.r._0.adr",
            "_fmw.r._0.dd", "_fmw.r._0.ad", "_fmw.r._0.z", "_fmw.r._0.ddd", "_fmw.r._0.ph",
            "_fmw.r._0.b", "_fmw.r._0.t", "_fmw.r._0.mo"});
    fields({"splitFlag", "orderGoodsListSize", "_fmw.n._0.g"});
    fields({"_fmw.f._0.co", "_fmw.f._0.coun", "_fmw.f._0.c", "_fmw.f._0.p", "_fmw.f._0.ci",
            "_fmw.f._0.cou", "_fmw.f._0.adr", "_fmw.f._0.dd", "_fmw.f._0.ad", "_fmw.f._0.z",
            "_fmw.f._0.ddd", "_fmw.f._0.ph", "_fmw.f._0.b", "_fmw.f._0.t", "_fmw.f._0.m"});
    fields({"_fmw.re._0.co", "_fmw.re._0.coun", "_fmw.re._0.c", "_fmw.re._0.p", "_fmw.re._0.ci",
            "_fmw.re._0.cou", "_fmw.re._0.adr"});
    table.push_back({"_fmw.re._0.dd", FormEncoding::kC});
    fields({"_fmw.re._0.ad", "_fmw.re._0.z", "_fmw.re._0.ddd", "_fmw.re._0.ph", "_fmw.re._0.b",
            "_fmw.re._0.t"});
    fields({"initialWeightOld", "_fmw.re._0.m", "_fmw.f._0.f", "_fmw.f._0.fe", "_fmw.f._0.fet",
            "companyName"});
    return table;
}

const std::vector<BodyPiece>& Table() {
    static const std::vector<BodyPiece> table = MakeTable();
    return table;
}

// The page's token and order number: a post without them is no post of
// this seller's form for this order.
bool IsRequired(std::string_view name) {
    return name == "_tb_token_" || name == "tradeId";
}

}  // namespace

std::string EncodeFormValue(std::string_view value, FormEncoding encoding) {
    // The second argument keeps letters, digits, "-" and "."; the third selects UTF-8. So "a-1"
    // stays "a-1" under kA and kB but becomes "%61%2D%31" under kC.
    switch (encoding) {
        case FormEncoding::kA:
            return UrlEncode(value, true, false);
        case FormEncoding::kB:
            return UrlEncode(value, true, true);
        case FormEncoding::kC:
            return UrlEncode(value, false, true);
    }
    return {};
}

const std::vector<std::string>& ConsignFieldNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const BodyPiece& piece : Table()) {
            if (piece.name) list.emplace_back(piece.name);
        }
        return list;
    }();
    return names;
}

std::string ConsignFormBody(std::string_view pageText, std::string_view logisticsHost) {
    return ReadConsignForm(pageText, logisticsHost).body;
}

ConsignFormRead ReadConsignForm(std::string_view pageText, std::string_view logisticsHost) {
    // Without the order marker the page is no consignment form: nothing to build.
    // Only the first identifier is used.
    CollectOptions first;
    first.maxResults = 1;
    const std::vector<std::string> orderIds =
        CollectBetween(pageText, "var orderId = ", ";", first);
    // This result has an empty body and also an empty missing list, so an empty list alone does
    // not mean that the form can be posted.
    if (orderIds.empty()) return {};

    HtmlDocument page;
    page.Load(pageText);
    // One pass over the page's named elements: the value of the first
    // element of each copied name.
    std::unordered_map<std::string_view, std::optional<std::string>> values;
    for (const std::string& name : ConsignFieldNames())
        values.emplace(name, std::nullopt);
    std::size_t found = 0;
    const HtmlElementList named = page.QuerySelectorAll("[name]");
    // Items are numbered from 1, hence the inclusive bound. The loop ends early once every name
    // has been found.
    for (int i = 1, count = named.GetLength(); i <= count && found < values.size(); ++i) {
        const HtmlDocument element = named.GetItem(i);
        const auto field = values.find(element.GetAttribute("name"));
        // An engaged optional marks a name already seen, even with an empty value, so a later
        // duplicate neither replaces it nor raises found again.
        if (field == values.end() || field->second) continue;
        field->second = element.GetAttribute("value");
        ++found;
    }
    ConsignFormRead read;
    std::string& body = read.body;
    body.reserve(4096);
    for (const BodyPiece& piece : Table()) {
        if (piece.name == nullptr) {
            // This compares addresses, not characters: the table must hold kSetUrl itself, since
            // an equal literal may have another address.
            if (piece.fixed == kSetUrl) {
                body += "&J_SetUrl=%2F%2F";
                body += logisticsHost;
                body += "%2Fuser%2Fconsign_setting.htm%3Ftab_source%3DsetDefCompanies";
            } else {
                body += piece.fixed;
            }
            continue;
        }
        // Absent and empty fields both become "" here, so either one puts a required name into
        // missing, while the field is still written as "name=".
        const std::string value = values[piece.name].value_or(std::string());
        if (value.empty() && IsRequired(piece.name)) read.missing.emplace_back(piece.name);
        if (!body.empty()) body += '&';
        body += piece.name;
        body += '=';
        body += EncodeFormValue(value, piece.encoding);
    }
    std::string orderId = orderIds.front();
    // The identifier may be quoted in the script: from var orderId = "123"; the piece is "123"
    // with its quotes, and the body ends in "&orderId=123".
    std::erase(orderId, '"');
    body += "&orderId=" + orderId;
    return read;
}

}  // namespace tovanu
