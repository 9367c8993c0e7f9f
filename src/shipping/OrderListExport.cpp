#include "shipping/OrderListExport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include "data/Charset.h"
#include "data/FileDescriptor.h"
#include "data/FileWrite.h"
#include "shipping/XlsxFailure.h"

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

// A formula's first character, half- or full-width (＝＋－＠): its length
// in bytes at the start of `text`, 0 when there is none.
std::size_t FormulaCharacterAt(std::string_view text) {
    if (text.empty()) return 0;
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
            return 1;
        default:
            break;
    }
    for (const std::string_view wide :
         {"\xEF\xBC\x9D", "\xEF\xBC\x8B", "\xEF\xBC\x8D", "\xEF\xBC\xA0"}) {
        if (text.starts_with(wide)) return wide.size();
    }
    return 0;
}

// A UTF-8 text that a spreadsheet program would run as a formula: one that
// starts with a formula character, tab or CR, also after half- or
// full-width spaces, which spreadsheet programs skip.
bool StartsLikeFormula(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '\t' || text.front() == '\r') return true;
    for (;;) {
        if (text.starts_with(' ')) {
            text.remove_prefix(1);
        } else if (text.starts_with("\xE3\x80\x80")) {  // full-width space
            text.remove_prefix(3);
        } else {
            break;
        }
    }
    return FormulaCharacterAt(text) > 0;
}

// GBK text as UTF-8, NUL bytes (which end a text in many readers) as spaces.
// NUL is never part of a double-byte GBK character.
std::string CellUtf8(std::string_view gbk) {
    std::string text(gbk);
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    return charset::GbkToUtf8(text);
}

void AppendCsvField(std::string& out, std::string_view gbk) {
    std::string field = CellUtf8(gbk);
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

constexpr std::string_view kTemplateEnd = ".XXXXXX";

// The name of the private directory beside `target`: "<name>.xlsx.XXXXXX",
// the name cut so that the whole stays a valid file name.
std::string DirectoryTemplate(const std::filesystem::path& target) {
    std::string name = target.filename().string();
    constexpr std::string_view suffix = ".xlsx";
    if (name.size() >= suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        name.resize(name.size() - suffix.size());
    return NameWithin255(name, std::string(suffix) + std::string(kTemplateEnd));
}

// A name mkdtemp() makes from DirectoryTemplate(): ".xlsx." (any case), then
// six letters or digits.
bool IsLeftoverName(std::string_view name) {
    constexpr std::string_view middle = ".xlsx.";
    if (name.size() < middle.size() + 6 + 1) return false;
    const std::string_view tail = name.substr(name.size() - 6);
    for (const char c : tail) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    const std::string_view before = name.substr(name.size() - 6 - middle.size(), middle.size());
    return std::equal(middle.begin(), middle.end(), before.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

// A new directory only this process can enter, removed with what it holds.
// While it exists this process holds a lock on it, so that an export
// elsewhere never takes it for one left by a killed export.
class PrivateDirectory {
public:
    // Empty Path() when the directory could not be made; Error() says why.
    explicit PrivateDirectory(const std::filesystem::path& beside) {
        const std::filesystem::path parent =
            beside.parent_path().empty() ? std::filesystem::path(".") : beside.parent_path();
        std::string pattern = parent / DirectoryTemplate(beside);
        if (mkdtemp(pattern.data()) == nullptr) {
            error_ = {errno, std::generic_category()};
            return;
        }
        path_ = pattern;
        lock_ =
            FileDescriptor(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (lock_.IsOpen()) ::flock(lock_.Get(), LOCK_EX | LOCK_NB);
    }
    ~PrivateDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::error_code Error() const { return error_; }

private:
    std::filesystem::path path_;
    std::error_code error_;
    FileDescriptor lock_;  // declared last: unlocked after the removal
};

OrderListExportResult Failed(std::string why) {
    OrderListExportResult result;
    result.failure = std::move(why);
    return result;
}

OrderListExportResult Failed(std::error_code code) {
    return Failed(FailureText(code));
}

OrderListExportResult Failed(lxw_error error, int systemError = 0) {
    return Failed(XlsxFailureText(error, systemError));
}

// Column widths of the sheet, in digit widths: the bounds of a fitted one.
constexpr double kMinColumnWidth = 6;
constexpr double kMaxColumnWidth = 80;

// Bytes of the first `units` UTF-16 units of a UTF-8 text, never splitting
// a character; the whole text when it is shorter.
std::size_t PrefixOfUnits(std::string_view utf8, std::size_t units, std::size_t* total) {
    std::size_t counted = 0;
    std::size_t cut = std::string_view::npos;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = length == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
        if (cut == std::string_view::npos && counted + width > units) cut = at;
        counted += width;
        at += length;
    }
    *total = counted;
    return cut == std::string_view::npos ? utf8.size() : cut;
}

// The cell as a sheet holds it: cut, and marked so, when longer than a
// sheet cell may be. True when cut.
bool FitCell(std::string& utf8) {
    constexpr std::size_t kMaxCellUnits = 32767;
    static constexpr std::string_view kCutMark = "…（已截断）";
    constexpr std::size_t kCutMarkUnits = 6;
    std::size_t units = 0;
    const std::size_t keep = PrefixOfUnits(utf8, kMaxCellUnits - kCutMarkUnits, &units);
    if (units <= kMaxCellUnits) return false;
    utf8.resize(keep);
    utf8 += kCutMark;
    return true;
}

// How wide a text reads in a sheet, in the widths of a digit: a wide (CJK)
// character takes two.
double TextWidth(std::string_view utf8) {
    double width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        at += length;
    }
    return width;
}

lxw_error WriteRow(lxw_worksheet* sheet, lxw_row_t row, const std::vector<std::string>& cells,
                   lxw_format* format, std::size_t& cutCells, std::vector<double>& widths) {
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column >= LXW_COL_MAX) return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        std::string text = CellUtf8(cells[column]);
        if (FitCell(text)) ++cutCells;
        if (widths.size() <= column) widths.resize(column + 1, 0);
        widths[column] = std::max(widths[column], TextWidth(text));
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

OrderListExportResult WriteOrderListXlsx(const std::filesystem::path& path,
                                         const OrderListTable& table) {
    if (!path.has_filename()) return Failed(std::make_error_code(std::errc::is_a_directory));
    const PrivateDirectory directory(path);
    if (directory.Path().empty()) return Failed(directory.Error());
    // A short name inside: the target's own name may be as long as a name
    // can be, and the rename says so when it is too long.
    const std::filesystem::path temporary = directory.Path() / "book.xlsx";

    Workbook workbook(workbook_new(temporary.c_str()));
    if (!workbook) return Failed(LXW_ERROR_MEMORY_MALLOC_FAILED);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format* bold = workbook_add_format(workbook.get());
    if (sheet == nullptr || bold == nullptr) return Failed(LXW_ERROR_MEMORY_MALLOC_FAILED);
    format_set_bold(bold);

    OrderListExportResult result;
    std::vector<double> widths;  // per column, of its widest text
    lxw_error written = WriteRow(sheet, 0, table.headers, bold, result.cutCells, widths);
    for (std::size_t row = 0; row < table.rows.size() && written == LXW_NO_ERROR; ++row) {
        written = row + 1 < LXW_ROW_MAX
                      ? WriteRow(sheet, static_cast<lxw_row_t>(row + 1), table.rows[row], nullptr,
                                 result.cutCells, widths)
                      : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    }
    // Each column as wide as its widest text and a margin, within bounds.
    for (std::size_t column = 0; column < widths.size() && written == LXW_NO_ERROR; ++column) {
        const double width = std::clamp(widths[column] + 2, kMinColumnWidth, kMaxColumnWidth);
        const auto at = static_cast<lxw_col_t>(column);
        written = worksheet_set_column(sheet, at, at, width, nullptr);
    }
    if (written != LXW_NO_ERROR) return Failed(written);
    // Closing writes the file and frees the workbook.
    errno = 0;
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR) return Failed(closed, errno);

    if (const auto code = RenameDurably(temporary, path)) return Failed(code);
    return result;
}

OrderListExportResult ExportOrderList(const std::filesystem::path& path,
                                      const OrderListTable& table) {
    ClearExportLeftovers(path.parent_path().empty() ? std::filesystem::path(".")
                                                    : path.parent_path());
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".csv") return WriteOrderListXlsx(path, table);
    if (const auto code = WriteFileWhole(path, OrderListCsv(table))) return Failed(code);
    return {};
}

void ClearExportLeftovers(const std::filesystem::path& directory) {
    std::error_code code;
    for (std::filesystem::directory_iterator entries(directory, code), end; !code && entries != end;
         entries.increment(code)) {
        const std::filesystem::path leftover = entries->path();
        if (!IsLeftoverName(leftover.filename().string())) continue;
        // Opened without following a link, then checked as opened: a real
        // directory of this user's.
        const FileDescriptor fd(
            ::open(leftover.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.IsOpen()) continue;
        struct stat status {};
        const bool ours = ::fstat(fd.Get(), &status) == 0 && S_ISDIR(status.st_mode) &&
                          status.st_uid == ::geteuid();
        // An export that runs holds its directory locked; a killed one does not.
        if (ours && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(leftover, ignored);
        }
    }
}

}  // namespace tovanu
