#include "shop/OrderDetail.h"

#include "data/Encoding.h"
#include "data/JsonDocument.h"
#include "data/Text.h"
#include "shop/CollectBetween.h"

namespace tovanu {

std::optional<std::string> RecipientLineFromDetail(std::string_view pageText,
                                                   std::string_view orderNumber) {
    // Two pieces are enough to tell "exactly one" from "more".
    CollectOptions firstTwo;
    firstTwo.maxResults = 2;
    const std::vector<std::string> blocks =
        CollectBetween(pageText, "var data = JSON.parse('", "');", firstTwo);
    if (blocks.size() != 1) return std::nullopt;
    JsonDocument data;
    data.Parse(UnescapeText(blocks.front()));
    const std::string address =
        data.GetObject("tabs").GetArrayItem(0).GetObject("content").GetText("address");

    std::vector<std::string> pieces;
    for (std::string& piece : text::Split(address, "\xA3\xAC")) {  // "，"
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (pieces.empty()) return std::string();
    std::string line;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        std::string& piece = pieces[i];
        for (char& c : piece) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        line += piece + ",";
    }
    line += orderNumber;
    return line;
}

}  // namespace tovanu
