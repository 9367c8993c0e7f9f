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
    // Unescaping decodes the JSON's own \u escapes too, so a control
    // character in the address (ESC, NUL ...) arrives raw, which no JSON
    // string may hold: it becomes a space. No GBK trail byte is below 0x40,
    // and outside strings these bytes are white space anyway.
    std::string json = UnescapeText(blocks.front());
    for (char& c : json) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    JsonDocument data;
    data.Parse(json);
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
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t') || byte == 0x7F) c = ' ';
        }
        line += piece + ",";
    }
    line += orderNumber;
    return line;
}

}  // namespace tovanu
