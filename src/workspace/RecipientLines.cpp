/*
 * Turns the text of the address box into recipient rows and turns rows back into lines.
 * CheckRecipientText first rewrites the whole text through NormalizeCommas, then cuts it into
 * lines, fields and address pieces, and stops at the first line that fails. ReceiptText goes the
 * other way, joining the ticked rows with RowToRecipientLine. All of it works on GBK bytes, so
 * splitting at ASCII commas relies on the full-width ones having been replaced beforehand.
 */
#include "workspace/RecipientLines.h"

#include "data/Charset.h"
#include "data/Text.h"

namespace tovanu {

namespace {

// Messages for a bad line, in GBK.
struct CheckMessages {
    std::string commas = charset::Gbk("地址逗号数量不对:");
    std::string spaces = charset::Gbk("地址空格不对:");
    std::string format = charset::Gbk("地址格式不对:");
};

// Converted to GBK once, on first use; C++ makes that initialisation thread-safe, which matters
// because the check can run on a worker thread.
const CheckMessages& Messages() {
    static const CheckMessages messages;
    return messages;
}

std::string Trimmed(std::string_view text) {
    return std::string(text::Trim(text));
}

}  // namespace

std::string NormalizeCommas(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Double-byte characters are stepped over as pairs. In B0 A3 AC A1, a plain byte search
        // would find A3 AC across two characters and damage both. A lead byte that ends the text
        // has no partner and is copied alone.
        if (text::IsGbkLeadByte(byte) && i + 1 < text.size()) {
            if (byte == 0xA3 && static_cast<unsigned char>(text[i + 1]) == 0xAC) {
                out.push_back(',');
            } else {
                out.append(text.substr(i, 2));
            }
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

RecipientCheck CheckRecipientText(std::string_view boxText) {
    RecipientCheck check;
    check.boxText = NormalizeCommas(text::Trim(boxText));
    // Views into check.boxText, which stays as it is from here on.
    const std::vector<std::string_view> lines = text::SplitViews(text::Trim(check.boxText), "\r\n");
    check.rows.reserve(lines.size());
    std::vector<std::string_view> fields, pieces;
    for (const std::string_view line : lines) {
        if (text::IsBlank(line)) continue;
        fields = text::SplitViews(text::Trim(line), ",");
        // "name,phone,address" has three fields and fails here. Leaving the loop keeps the rows
        // already collected, and boxText still holds every line.
        if (fields.size() != 4) {
            check.message = Messages().commas;
            check.message += line;
            break;
        }
        pieces = text::SplitViews(text::Trim(fields[2]), " ");
        if (pieces.size() < 4) {
            check.message = Messages().spaces;
            check.message += line;
            break;
        }
        // Street and order number are not tested, so a row may have either one empty.
        if (text::IsBlank(fields[0]) || text::IsBlank(fields[1]) || text::IsBlank(pieces[0]) ||
            text::IsBlank(pieces[1]) || text::IsBlank(pieces[2])) {
            check.message = Messages().format;
            check.message += line;
            break;
        }
        RecipientRow row;
        row.name = Trimmed(fields[0]);
        row.phone = Trimmed(fields[1]);
        row.province = Trimmed(pieces[0]);
        row.city = Trimmed(pieces[1]);
        row.district = Trimmed(pieces[2]);
        std::string street;
        // Everything after the district is joined without the spaces: pieces "A B C D 5" give the
        // street "D5". A line rebuilt from the row can therefore differ from the typed one.
        for (std::size_t i = 3; i < pieces.size(); ++i)
            street += pieces[i];
        row.street = Trimmed(street);
        row.orderNumber = Trimmed(fields[3]);
        check.rows.push_back(std::move(row));
    }
    return check;
}

std::string RowToRecipientLine(const RecipientRow& row) {
    std::string line;
    // The 6 counts the separators: three commas and three spaces.
    line.reserve(row.name.size() + row.phone.size() + row.province.size() + row.city.size() +
                 row.district.size() + row.street.size() + row.orderNumber.size() + 6);
    line += row.name;
    line += ',';
    line += row.phone;
    line += ',';
    line += row.province;
    line += ' ';
    line += row.city;
    line += ' ';
    line += row.district;
    line += ' ';
    line += row.street;
    line += ',';
    line += row.orderNumber;
    return line;
}

std::string ReceiptText(const std::vector<RecipientRow>& rows, const std::vector<bool>& checked) {
    std::string receipt;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row beyond the end of `checked` counts as unticked.
        if (i < checked.size() && checked[i]) {
            receipt += RowToRecipientLine(rows[i]);
            receipt += "\r\n";
        }
    }
    return receipt;
}

}  // namespace tovanu
