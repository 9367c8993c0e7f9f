// The marketplace page parsers of the shop client over arbitrary bytes: the
// consignment body, the reading of a consignment page and the recipient line
// of an order-detail page never crash, and what they build keeps its shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shop/ConsignForm.h"
#include "shop/ConsignPage.h"
#include "shop/OrderDetail.h"
#include "shop/OrderNumberIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);

    const std::string body = tovanu::ConsignFormBody(page, "wuliu.taobao.com");
    if (!body.empty() && body.rfind("source=", 0) != 0) std::abort();
    // Every copied value is percent-encoded: no line break gets into the body
    // but through the page's own order identifier.
    const std::size_t orderId = body.find("&orderId=");
    if (!body.empty() && (orderId == std::string::npos || body.find_first_of("\r\n") < orderId)) {
        std::abort();
    }

    // Only a page seen whole, ending as a document, says anything of the order;
    // "cannot be consigned" only of the order it names.
    using tovanu::ConsignPageKind;
    const std::string location = page.substr(0, page.find('\n'));
    for (const bool whole : {false, true}) {
        const ConsignPageKind kind =
            tovanu::ClassifyConsignPage(page, whole, location, "3561201987654321001");
        const bool readable =
            kind == ConsignPageKind::kForm || kind == ConsignPageKind::kNotAwaiting;
        if (readable && (!whole || page.find("</") == std::string::npos)) std::abort();
        if (kind == ConsignPageKind::kNotAwaiting &&
            (tovanu::HasOrderMarker(page) || page.find("3561201987654321001") == std::string::npos))
            std::abort();
        if (kind == ConsignPageKind::kForm && !tovanu::HasOrderMarker(page)) std::abort();
    }
    const tovanu::ConsignFormRead read = tovanu::ReadConsignForm(page, "wuliu.taobao.com");
    if (read.body != body || (body.empty() && !read.missing.empty())) std::abort();

    const auto line = tovanu::RecipientLineFromDetail(page, "3561201987654321001");
    if (line && !line->empty()) {
        if (line->find_first_of("\r\n") != std::string::npos) std::abort();
        if (line->size() < 19 || line->compare(line->size() - 19, 19, "3561201987654321001") != 0)
            std::abort();
    }

    tovanu::OrderNumberIndex index(page);
    index.Append(page);
    index.Contains(page.substr(0, 20));
    return 0;
}
