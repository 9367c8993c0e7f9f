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

// What became of an export.
struct OrderListExportResult {
    std::string failure;       // why nothing was written (GBK); empty when written
    std::size_t cutCells = 0;  // cells cut to what a sheet cell holds, marked so

    bool Written() const { return failure.empty(); }
};

// CSV bytes: a UTF-8 byte-order mark, the header line, then one line per row,
// each ended by CR LF. A field with a comma, quote, CR or LF is quoted, its
// quotes doubled. A field that a spreadsheet program would read as a number
// (all digits, or digits with an exponent) goes out as ="...", which it shows
// as that text. A field that starts with =, +, -, @, tab or CR, or with one
// of =, +, -, @ (half- or full-width) after spaces, or with a full-width one,
// gets a leading apostrophe, so it is never run as a formula. NUL bytes
// become spaces.
std::string OrderListCsv(const OrderListTable& table);

// Writes the table as an .xlsx workbook (one sheet, every cell a string)
// whole or not at all: the workbook goes into a new private directory beside
// `path` and is then renamed over `path`, durably. A cell longer than a sheet
// holds (32,767 characters) is cut to it, ending in "…（已截断）"; NUL bytes become spaces. On
// failure nothing is left behind. Each column is as wide as its widest text
// (a Chinese character two digits wide) and two more, between 6 and 80.
OrderListExportResult WriteOrderListXlsx(const std::filesystem::path& path,
                                         const OrderListTable& table);

// Saves the table at `path`: CSV when it ends in ".csv" (any case), else a
// workbook. First removes, in the directory of `path`, the private
// directories that an earlier workbook export left when it was killed.
OrderListExportResult ExportOrderList(const std::filesystem::path& path,
                                      const OrderListTable& table);

// Removes the directories named "<name>.xlsx.XXXXXX" in `directory` that are
// this user's, are real directories (not links) and that no running export
// holds.
void ClearExportLeftovers(const std::filesystem::path& directory);

}  // namespace tovanu
