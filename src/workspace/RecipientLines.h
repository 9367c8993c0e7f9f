// Recipient lines and the rows of the checked-address list.
//
// A recipient line is "name,phone,province city district street,order
// number"; lines are separated by CR LF. Checking a text of such lines turns
// each good line into a row and stops at the first bad one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovanu {

// One checked recipient; the list's columns 1 to 7 (column 0 is the row
// number). GBK texts.
struct RecipientRow {
    std::string name;
    std::string phone;
    std::string province;
    std::string city;
    std::string district;
    std::string street;
    std::string orderNumber;

    bool operator==(const RecipientRow&) const = default;
};

struct RecipientCheck {
    // The box text to write back: trimmed, full-width commas made ASCII.
    std::string boxText;
    // The rows of the lines that passed, up to the first bad line.
    std::vector<RecipientRow> rows;
    // The message for the first bad line; empty when every line passed.
    std::string message;
};

// Checks `boxText` (GBK, lines separated by CR LF): blank lines are skipped;
// a line needs exactly 4 comma fields, a third field of at least 4
// space-separated pieces, and a non-blank name, phone, province, city and
// district.
RecipientCheck CheckRecipientText(std::string_view boxText);

// Turns every GBK full-width comma into "," without touching other
// double-byte characters.
std::string NormalizeCommas(std::string_view text);

// name,phone,province city district street,order number
std::string RowToRecipientLine(const RecipientRow& row);

// RowToRecipientLine + CR LF for every row whose `checked` entry is true, in
// order. `checked` has one entry per row.
std::string ReceiptText(const std::vector<RecipientRow>& rows, const std::vector<bool>& checked);

}  // namespace tovanu
