#include "shop/OrderListExport.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

#include "data/Charset.h"

namespace tovanu {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with an optional point and exponent ("0123", "3300112233445566778",
// "1.5", "12E34"): what a spreadsheet program turns into a number on opening,
// losing leading zeros and every digit past the fifteenth.
bool ReadsAsNumber(std::string_view text) {
    std::size_t at = 0;
    std::size_t digits = 0;
    while (at < text.size() && IsDigit(text[at]))
        ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at]))
            ++at, ++digits;
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponentStart = at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        if (at == exponentStart) return false;
    }
    return at == text.size();
}

// A text that a spreadsheet program would run as a formula.
bool StartsLikeFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

void AppendCsvField(std::string& out, std::string_view gbk) {
    std::string field = charset::GbkToUtf8(gbk);
    if (ReadsAsNumber(field)) {
        field = "=\"" + field + "\"";  // shown as the text, not as a number
    } else if (StartsLikeFormula(field)) {
        field.insert(0, 1, '\'');
    }
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        AppendCsvField(out, cells[i]);
    }
    out += "\r\n";
}

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookCloser>;

// A new directory only this process can enter, removed with what it holds.
class PrivateDirectory {
public:
    // Empty Path() when the directory could not be made; errno says why.
    explicit PrivateDirectory(const std::filesystem::path& beside) {
        std::string pattern =
            (beside.parent_path().empty() ? std::filesystem::path(".") : beside.parent_path()) /
            (beside.filename().string() + ".XXXXXX");
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~PrivateDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

lxw_error WriteRow(lxw_worksheet* sheet, lxw_row_t row, const std::vector<std::string>& cells,
                   lxw_format* format) {
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column >= LXW_COL_MAX) return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        const std::string text = charset::GbkToUtf8(cells[column]);
        const lxw_error written = worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column),
                                                         text.c_str(), format);
        if (written != LXW_NO_ERROR) return written;
    }
    return LXW_NO_ERROR;
}

}  // namespace

std::string OrderListCsv(const OrderListTable& table) {
    std::string out = "\xEF\xBB\xBF";
    AppendCsvRecord(out, table.headers);
    for (const auto& row : table.rows)
        AppendCsvRecord(out, row);
    return out;
}

bool WriteOrderListXlsx(const std::filesystem::path& path, const OrderListTable& table,
                        std::string* error) {
    if (!path.has_filename()) return Fail(error, std::strerror(EISDIR));
    const PrivateDirectory directory(path);
    if (directory.Path().empty()) return Fail(error, std::strerror(errno));
    const std::filesystem::path temporary = directory.Path() / path.filename();

    Workbook workbook(workbook_new(temporary.c_str()));
    if (!workbook) return Fail(error, lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format* bold = workbook_add_format(workbook.get());
    if (sheet == nullptr || bold == nullptr)
        return Fail(error, lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    format_set_bold(bold);

    lxw_error written = WriteRow(sheet, 0, table.headers, bold);
    for (std::size_t row = 0; row < table.rows.size() && written == LXW_NO_ERROR; ++row) {
        written = row + 1 < LXW_ROW_MAX
                      ? WriteRow(sheet, static_cast<lxw_row_t>(row + 1), table.rows[row], nullptr)
                      : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    }
    if (written != LXW_NO_ERROR) return Fail(error, lxw_strerror(written));
    // Closing writes the file and frees the workbook.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR) return Fail(error, lxw_strerror(closed));

    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) return Fail(error, code.message());
    return true;
}

}  // namespace tovanu
