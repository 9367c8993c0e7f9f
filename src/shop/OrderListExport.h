// Saving an order list as a spreadsheet: an .xlsx workbook or CSV text.
//
// The list comes as GBK texts (one header row, then the rows); both forms
// hold UTF-8. Every cell stays text, so order, tracking and phone numbers
// keep every digit (leading zeros, more than 15 digits).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tovanu {

struct OrderListTable {
    std::vector<std::string> headers;            // GBK
    std::vector<std::vector<std::string>> rows;  // GBK cells
};

// CSV bytes: a UTF-8 byte-order mark, the header line, then one line per row,
// each ended by CR LF. A field with a comma, quote, CR or LF is quoted, its
// quotes doubled. A field that a spreadsheet program would read as a number
// (all digits, or digits with an exponent) goes out as ="...", which it shows
// as that text. A field that starts with =, +, -, @, tab or CR gets a leading
// apostrophe, so it is never run as a formula.
std::string OrderListCsv(const OrderListTable& table);

// Writes the table as an .xlsx workbook (one sheet, every cell a string)
// whole or not at all: the workbook goes into a new private directory beside
// `path` and is then renamed over `path`. On failure nothing is left behind
// and `error` (when given) says why.
bool WriteOrderListXlsx(const std::filesystem::path& path, const OrderListTable& table,
                        std::string* error = nullptr);

}  // namespace tovanu
