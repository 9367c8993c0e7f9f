// HtmlDocument on a ~300 KB consignment-style form page: loading the GBK page
// and reading 98 form fields by name selector, against a bare gumbo parse of
// the same page in UTF-8 with one full walk of its tree; and pages nested
// deeply, refused by the nesting guard or parsed.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>
#include <vector>

#include "data/Charset.h"
#include "data/HtmlDocument.h"

namespace {

// Total number of fields on the form. FieldNames tops its list up to this count, and both field
// benchmarks read that many values per load, so changing it changes the page as well as the work
// timed.
constexpr int kFieldCount = 98;

std::vector<std::string> FieldNames() {
    std::vector<std::string> names = {"_tb_token_",     "tradeId",
                                      "orderId",        "logisticsId",
                                      "companyCode",    "mailNo",
                                      "consignType",    "sellerAddressId",
                                      "buyerNick",      "receiverName",
                                      "receiverMobile", "receiverAddress",
                                      "feature",        "event_submit_do_offline",
                                      "action",         "_fm.o._0.c"};
    // The 16 fixed names come first, and the loop adds 82 more with i from 0 to 81, such as
    // order0.item0_sku and order9.item81_sku. The item number keeps each name distinct although
    // the order number repeats every 12.
    for (int i = 0; names.size() < kFieldCount; ++i) {
        names.push_back("order" + std::to_string(i % 12) + ".item" + std::to_string(i) + "_sku");
    }
    return names;
}

// A page shaped like the marketplace's consignment form: a head with style
// sheets and scripts, a navigation bar, the form with hidden and text fields
// and courier lists, and tables of order rows, Chinese text throughout.
std::string MakeUtf8Page(std::size_t targetSize) {
    const std::vector<std::string> fields = FieldNames();
    // The meta tag names GBK even in the UTF-8 copy. Gumbo takes its input as UTF-8 whatever the
    // tag says, so the bare parse can use that copy as it is.
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>发货 - 卖家中心</title>"
        "<link rel=\"stylesheet\" href=\"//g.alicdn.com/sd/seller/1.0/base.css\">"
        "<link rel=\"stylesheet\" href=\"//g.alicdn.com/sd/seller/1.0/consign.css\">";
    page += "<style>";
    for (int i = 0; i < 120; ++i) {
        page += ".consign-row-" + std::to_string(i) +
                " td{padding:4px 8px;border-bottom:1px solid #eee;color:#333}"
                ".consign-row-" +
                std::to_string(i) + " .price{color:#f40;font-weight:bold}\n";
    }
    page += "</style>";
    for (int s = 0; s < 6; ++s) {
        page += "<script type=\"text/javascript\">\nvar config" + std::to_string(s) + " = {";
        for (int i = 0; i < 60; ++i) {
            // Tags inside a script are raw text up to the closing script tag. The quoted div here
            // and the bare < and && in the render function must not turn into elements, which
            // makes the tokenizer cross long stretches of markup that yield no nodes.
            page += "\"key" + std::to_string(i) + "\": '<div class=\"tip\">提示信息 " +
                    std::to_string(i) + "</div>', ";
        }
        page += "};\nfunction render" + std::to_string(s) +
                "(a, b) { if (a < b && b > 0) { return '<span>' + a + '</span>'; } }\n"
                "document.getElementsByName('tradeId')[0].value = 'changed';\n</script>";
    }
    page += "</head><body class=\"seller\"><div id=\"header\"><ul class=\"nav\">";
    for (int i = 0; i < 40; ++i) {
        page += "<li class=\"nav-item\"><a href=\"//trade.example.com/menu/" + std::to_string(i) +
                ".htm\" title=\"菜单" + std::to_string(i) + "\">菜单项目 " + std::to_string(i) +
                "</a></li>";
    }
    page +=
        "</ul></div><div id=\"content\"><form id=\"consignForm\" method=\"post\" "
        "action=\"/user/consign_action.htm\">";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // No value is ever empty, because LoadAndReadFields counts an empty one as a missing
        // field. Field 0 gets Chinese text around its number, and field 1 gets 1000037.
        const std::string value =
            i % 3 == 0 ? "值" + std::to_string(i) + "收件人地址" : std::to_string(1000000 + i * 37);
        if (i % 2 == 0) {
            page += "<input type=\"hidden\" name=\"" + fields[i] + "\" value=\"" + value + "\">";
        } else {
            page += "<div class=\"field\"><label for=\"f" + std::to_string(i) + "\">字段" +
                    std::to_string(i) + "：</label><input type=\"text\" class=\"ipt\" id=\"f" +
                    std::to_string(i) + "\" name=\"" + fields[i] + "\" value=\"" + value +
                    "\" maxlength=\"64\"></div>";
        }
        // True for i = 10, 30, 50, 70 and 90, so five lists of 60 options sit among the fields.
        // Their names differ from the form fields' names, so no field look-up can hit them.
        if (i % 20 == 10) {
            page += "<select name=\"companySelect" + std::to_string(i) + "\">";
            for (int c = 0; c < 60; ++c) {
                page += "<option value=\"CP" + std::to_string(c) + "\">快递公司" +
                        std::to_string(c) + "</option>";
            }
            page += "</select>";
        }
    }
    page += "</form>";
    // Order rows fill the page up to the target size. The 600 bytes held back leave room for one
    // more row, a new table head now and then, and the footer.
    for (int row = 0; page.size() + 600 < targetSize; ++row) {
        // A new table starts every 25 rows. Row 0 has nothing to close, row 25 closes the first
        // table before opening the second, and the last table is closed after the loop, which
        // relies on at least one row having been written.
        if (row % 25 == 0) {
            if (row > 0) page += "</tbody></table>";
            page +=
                "<table class=\"order-table\"><thead><tr><th>订单号</th><th>宝贝</th><th>"
                "收货人</th><th>金额</th><th>操作</th></tr></thead><tbody>";
        }
        page +=
            "<tr class=\"consign-row-" + std::to_string(row % 120) + "\"><td>" +
            std::to_string(3000000000000000LL + row) +
            "</td><td><a href=\"//item.example.com/item.htm?id=" + std::to_string(500000 + row) +
            "\">礼品包装袋 精美 小号</a></td><td>张三 138" + std::to_string(10000000 + row) +
            " 浙江省 杭州市 西湖区</td><td class=\"price\">&yen;" + std::to_string(row % 90) +
            ".00</td><td><input type=\"checkbox\" name=\"rows\" value=\"" + std::to_string(row) +
            "\"> <a href=\"#\" class=\"btn\">发货</a></td></tr>";
    }
    page += "</tbody></table></div><div id=\"footer\">版权所有 &copy; 2024</div></body></html>";
    return page;
}

struct Pages {
    std::string utf8;
    std::string gbk;
};

// Builds both encodings on the first call and hands out the same pair afterwards. The benchmarks
// call it before their timing loops, so neither generation nor conversion is measured. The GBK
// copy is smaller, since a Chinese character takes two bytes there and three in UTF-8.
const Pages& TestPages() {
    static const Pages pages = [] {
        Pages p;
        p.utf8 = MakeUtf8Page(330 * 1024);
        p.gbk = tovanu::charset::Utf8ToGbk(p.utf8);
        return p;
    }();
    return pages;
}

// Reads every field with `selectorPrefix` + name + "']", the way the
// consignment flow does.
void LoadAndReadFields(benchmark::State& state, const std::string& selectorPrefix) {
    const Pages& pages = TestPages();
    std::vector<std::string> selectors;
    // The prefix has to end inside an open quote: "[name='" and tradeId give [name='tradeId']. The
    // quotes also keep the dots in names such as _fm.o._0.c from being read as class selectors.
    for (const std::string& name : FieldNames())
        selectors.push_back(selectorPrefix + name + "']");
    std::size_t found = 0;
    for (auto _ : state) {
        tovanu::HtmlDocument page;
        page.Load(pages.gbk);
        for (const std::string& selector : selectors) {
            // Each field name stands on a single input, so item 1 has to be the first match,
            // counted from one.
            const std::string value =
                page.QuerySelectorAll(selector).GetItem(1).GetAttribute("value");
            found += value.empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(found);
    }
    // The count runs over all iterations, so 10 iterations must find 980 values. A selector that
    // stops matching is thus reported as an error and not as a faster time.
    if (found != selectors.size() * state.iterations()) state.SkipWithError("field missing");
    state.counters["page_kb"] = static_cast<double>(pages.gbk.size()) / 1024;
}

// (a) The consignment flow's look-ups.
void BM_HtmlDocumentLoadAndReadFields(benchmark::State& state) {
    LoadAndReadFields(state, "[name='");
}
BENCHMARK(BM_HtmlDocumentLoadAndReadFields)->Unit(benchmark::kMillisecond);

// The same with a selector that has no exact value to look up, so every
// query scans the page's elements.
void BM_HtmlDocumentLoadAndScanFields(benchmark::State& state) {
    LoadAndReadFields(state, "input[name^='");
}
BENCHMARK(BM_HtmlDocumentLoadAndScanFields)->Unit(benchmark::kMillisecond);

void BM_GumboParseAndWalk(benchmark::State& state) {
    const Pages& pages = TestPages();
    for (auto _ : state) {
        GumboOutput* output =
            gumbo_parse_with_options(&kGumboDefaultOptions, pages.utf8.data(), pages.utf8.size());
        std::size_t attributes = 0;
        // An explicit stack replaces recursion, so the depth of the tree does not use up the call
        // stack. The nodes belong to the parse output and may be used only until it is destroyed
        // below.
        std::vector<const GumboNode*> stack{output->document};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            const GumboVector* children = nullptr;
            // A node's data is a union, so its type decides which member may be read. Templates
            // are stored as elements; text, comments and the like have no children and are
            // skipped.
            if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
            if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
                attributes += node->v.element.attributes.length;
                children = &node->v.element.children;
            }
            if (children == nullptr) continue;
            // Children are pushed last to first, so they are popped first to last and the walk
            // follows document order. Counting down to 1 and indexing with i - 1 keeps the
            // unsigned counter from wrapping below zero.
            for (unsigned i = children->length; i > 0; --i) {
                stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
            }
        }
        benchmark::DoNotOptimize(attributes);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
}
BENCHMARK(BM_GumboParseAndWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Pages nested as deep as a page may be, or far deeper: the nesting guard
// refuses the second kind before gumbo sees it, and lets the first through
// (see HtmlTree::kMaxNesting). Each should load in well under a second.
struct DeepPage {
    const char* name;
    const char* piece;
    int repeats;
};
// The benchmark's argument is an index into this table, so the range registered below must cover
// exactly these six entries. No piece closes its block element. The links are a different case: an
// HTML parser closes an open link when another starts, so they do not nest in each other.
constexpr DeepPage kDeepPages[] = {
    {"300,000 nested objects (refused)", "<object>", 300000},
    {"100,000 nested divs (refused)", "<div>", 100000},
    {"3,000 misnested <b><div></b> (refused)", "<b><div></b>", 3000},
    {"2,000 misnested <b><div></b>", "<b><div></b>", 2000},
    {"4,000 nested divs", "<div>", 4000},
    {"5,000 unclosed links", "<a href='#'>x", 5000},
};

void BM_HtmlDocumentLoadDeepPage(benchmark::State& state) {
    const DeepPage& shape = kDeepPages[state.range(0)];
    std::string page;
    for (int i = 0; i < shape.repeats; ++i)
        page += shape.piece;
    // Overwritten on each load and not summed, so the counter shows the element count of a single
    // page, which tells a parsed page from a refused one.
    std::size_t elements = 0;
    for (auto _ : state) {
        tovanu::HtmlDocument document;
        document.Load(page);
        elements = static_cast<std::size_t>(document.GetAll().GetLength());
        benchmark::DoNotOptimize(elements);
    }
    state.SetLabel(shape.name);
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_HtmlDocumentLoadDeepPage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
