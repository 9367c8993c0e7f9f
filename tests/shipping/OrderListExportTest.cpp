// Saving the order list: CSV bytes, and workbooks read back by a real
// spreadsheet reader (openpyxl) to see that every cell is text.
#include "shipping/OrderListExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "data/Charset.h"
#include "journal/ShipmentJournal.h"
#include "settings/TempDirectory.h"
#include "shipping/DailyReport.h"
#include "tests/shipping/XlsxReadBack.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// GBK: 中 and 张三.
const std::string kZhong = "\xD6\xD0";
// Cells enter the exporter as GBK, where each of these characters is two bytes. The CSV bytes and
// the values read back from a workbook are UTF-8, three bytes for each of them, so expectations
// spell the same text differently.
const std::string kZhangSan = "\xD5\xC5\xC8\xFD";

using tovanu::testing::TempDirectory;

// Wraps one cell in the smallest table, a header "h" and a single row, so the whole document is
// the byte order mark, "h", CR LF, the field and CR LF. Nothing but the field varies between
// cases.
std::string Csv(const std::string& cell) {
    return OrderListCsv({{"h"}, {{cell}}});
}

// Three treatments are layered. A cell that a spreadsheet would read as a number becomes a formula
// yielding text: 0123 turns into ="0123", and CSV quoting then doubles the quotes and encloses the
// whole. A cell whose first character after blanks is = + - or @, ASCII or full-width, gets an
// apostrophe in front, as does one starting with a tab or CR. Quoting comes last, so =SUM(1,2) is
// first prefixed and then quoted for its comma.
TEST(OrderListCsv, FieldsStayTextQuotedAndNeverRunAsFormulas) {
    struct Case {
        const char* why;
        // GBK input. Cells with a NUL are built with an explicit length, because the constructor
        // taking a plain C string would stop at the NUL and test a shorter cell.
        std::string cell;
        // Expected UTF-8 field without its line end. Some literals are split after an escape
        // because a hex escape swallows all hex digits that follow: \x9D directly before 1+2 would
        // be read as one oversized escape.
        std::string field;
    } cases[] = {
        {"long order number", "3300112233445566778", R"("=""3300112233445566778""")"},
        {"leading zero", "0123456789012", R"("=""0123456789012""")"},
        {"phone", "13800138000", R"("=""13800138000""")"},
        {"exponent form", "12E34", R"("=""12E34""")"},
        {"decimal", "1.50", R"("=""1.50""")"},
        {"letters and digits", "SF1234567890", "SF1234567890"},
        {"digits with a space", "138 0013", "138 0013"},
        {"bare exponent letter", "E5", "E5"},
        {"empty", "", ""},
        {"comma", "a,b", R"("a,b")"},
        {"quotes doubled", R"(say "hi")", R"("say ""hi""")"},
        {"CR LF inside", "x\r\ny", "\"x\r\ny\""},
        {"LF inside", "x\ny", "\"x\ny\""},
        {"formula", "=1+2", "'=1+2"},
        {"formula with comma", "=SUM(1,2)", "\"'=SUM(1,2)\""},
        {"plus", "+8613800138000", "'+8613800138000"},
        {"minus", "-5", "'-5"},
        {"at", "@cmd", "'@cmd"},
        {"tab", "\tx", "'\tx"},
        {"CR", "\rx", "\"'\rx\""},
        {"GBK to UTF-8", kZhangSan + ",=" + kZhong, "\"\xE5\xBC\xA0\xE4\xB8\x89,=\xE4\xB8\xAD\""},
        {"space before formula", " =1+2", "' =1+2"},
        {"spaces before plus", "  +1", "'  +1"},
        {"space before at", " @cmd", "' @cmd"},
        {"full-width equals", Gbk("＝1+2"),
         "'\xEF\xBC\x9D"
         "1+2"},
        {"full-width plus", Gbk("＋86"),
         "'\xEF\xBC\x8B"
         "86"},
        {"full-width minus", Gbk("－5"),
         "'\xEF\xBC\x8D"
         "5"},
        {"full-width at", Gbk("＠cmd"),
         "'\xEF\xBC\xA0"
         "cmd"},
        {"space before full-width equals", Gbk(" ＝1"),
         "' \xEF\xBC\x9D"
         "1"},
        {"full-width space before equals", Gbk("　=1"), "'\xE3\x80\x80=1"},
        {"space before text", " x", " x"},
        {"space before digits", " 123", " 123"},
        {"full-width equals inside", Gbk("a＝b"),
         "a\xEF\xBC\x9D"
         "b"},
        {"NUL inside", std::string("a\0b", 3), "a b"},
        {"NUL first",
         std::string("\0"
                     "5",
                     2),
         " 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Comparing the complete document, not just searching for the field, also catches a stray
        // separator, a missing line end or an extra row.
        EXPECT_EQ(Csv(c.cell), "\xEF\xBB\xBFh\r\n" + c.field + "\r\n");
    }
}

TEST(OrderListCsv, DocumentHasByteOrderMarkHeaderAndCrLfLines) {
    // The phone number here follows a name and a comma, so the cell is not a number: it is quoted
    // for the comma but gets no ="..." wrapping, unlike "1" and "0123". The empty cells of the
    // second row leave two bare commas.
    const OrderListTable table{{"ID", Gbk("快递单号"), Gbk("收货信息")},
                               {{"1", "0123", kZhangSan + ",13800138000"}, {"2", "", ""}}};
    EXPECT_EQ(OrderListCsv(table),
              "\xEF\xBB\xBF"
              "ID,\xE5\xBF\xAB\xE9\x80\x92\xE5\x8D\x95\xE5\x8F\xB7,"
              "\xE6\x94\xB6\xE8\xB4\xA7\xE4\xBF\xA1\xE6\x81\xAF\r\n"
              "\"=\"\"1\"\"\",\"=\"\"0123\"\"\",\"\xE5\xBC\xA0\xE4\xB8\x89,13800138000\"\r\n"
              "\"=\"\"2\"\"\",,\r\n");
    // A table without rows still yields a valid document: the mark and the header line.
    EXPECT_EQ(OrderListCsv({{"ID"}, {}}), "\xEF\xBB\xBFID\r\n");
}

using tovanu::testing::OpenpyxlAvailable;
using tovanu::testing::ReadBack;

// Order numbers of 19 digits exceed the 15 or so that a spreadsheet number keeps, and leading
// zeros vanish from numbers, so the type of each non-empty cell is checked along with its text.
TEST(OrderListXlsx, ReadsBackAsStringsWithEveryDigitAndReplacesTheTarget) {
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3 cannot import openpyxl";
    TempDirectory dir;
    const fs::path target = dir.Path() / "orders.xlsx";
    // The target exists before the export, so success requires replacing it. The unnamed stream is
    // closed at the end of this statement, before the writer runs.
    std::ofstream(target) << "stale";
    const OrderListTable table{
        {"ID", Gbk("订单编号"), Gbk("快递单号"), Gbk("商家订单号"), Gbk("收货信息")},
        {{"1", "3300112233445566778", "0123456789012", "3561201987654321001",
          kZhangSan + ",13800138000," + kZhong},
         {"2", "=1+2", "", "00", "1E5"}}};
    const OrderListExportResult result = WriteOrderListXlsx(target, table);
    ASSERT_TRUE(result.Written()) << result.failure;
    EXPECT_EQ(result.cutCells, 0u);
    // The directory holds the target alone, so no temporary entry survived the replacement.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"orders.xlsx"});

    const nlohmann::json cells = ReadBack(target);
    ASSERT_TRUE(cells.is_array()) << cells;
    // Headers go first so that an index into this list is also the row index in the sheet: 0 is
    // the header, 1 the first order.
    std::vector<std::vector<std::string>> all{table.headers};
    all.insert(all.end(), table.rows.begin(), table.rows.end());
    ASSERT_EQ(cells.size(), all.size());
    for (std::size_t row = 0; row < all.size(); ++row) {
        for (std::size_t column = 0; column < all[row].size(); ++column) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
            const std::string& cell = all[row][column];
            // An empty cell may be missing from the end of the row or read back as null; both
            // count as empty. The size test must come first, since indexing a constant JSON array
            // past its end is undefined.
            if (cell.empty()) {
                EXPECT_TRUE(column >= cells[row].size() || cells[row][column][1].is_null());
                continue;
            }
            // Fatal on purpose of the next two lines, which index this column and would otherwise
            // reach past the end of a short row.
            ASSERT_LT(column, cells[row].size());
            // Each cell comes back as a pair: the reader's type code, "s" for a string, and then
            // the value.
            EXPECT_EQ(cells[row][column][0], "s");
            // The text is unchanged apart from its encoding. =1+2 therefore carries no apostrophe
            // here, unlike in the CSV: the string type alone keeps it from being a formula.
            EXPECT_EQ(cells[row][column][1], charset::GbkToUtf8(cell));
        }
    }
}

// The columns are as wide as their widest texts, as a spreadsheet reader
// reads the widths back (Excel stores a width of n digits as n + 0.7109375
// in this font): a Chinese character counts two, two more for the margin,
// between 6 and 80.
TEST(OrderListXlsx, ColumnsAreAsWideAsTheirTexts) {
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3 cannot import openpyxl";
    TempDirectory dir;
    const fs::path target = dir.Path() / "widths.xlsx";
    const OrderListTable table{
        {"ID", Gbk("订单编号"), Gbk("礼品名称"), Gbk("收货信息"), "x"},
        {{"1", "3300112233445566778", Gbk("抽纸"), Gbk("张三,13800138000,浙江省 杭州市"), ""},
         {"2", "33", Gbk("抽纸(单包)"), std::string(200, 'a'), ""}}};
    ASSERT_TRUE(WriteOrderListXlsx(target, table).Written());
    const nlohmann::json widths = ReadBack(target, "widths");
    ASSERT_TRUE(widths.is_object()) << widths;
    // Column B is 19 digits plus 2, giving 21. C is four Chinese characters and two brackets, 8 +
    // 2 + 2 = 12. D would need 202 and stops at 80; A and E would need 4 and 3 and are raised to
    // 6. The fraction is 91/128, exact in binary, so comparing for equality is sound.
    EXPECT_EQ(widths, nlohmann::json::parse(R"({
        "A": 6.7109375,
        "B": 21.7109375,
        "C": 12.7109375,
        "D": 80.7109375,
        "E": 6.7109375
    })"));
}

TEST(OrderListXlsx, FailureSaysWhyAndLeavesNothingBehind) {
    TempDirectory dir;
    // A regular file and an empty folder are the obstacles the cases run into. Both must be there
    // unchanged after each case, as the cases share this directory.
    std::ofstream(dir.Path() / "file") << "x";
    fs::create_directory(dir.Path() / "folder.xlsx");
    const OrderListTable fine{{"ID"}, {{"1"}}};
    struct Case {
        const char* why;
        fs::path target;
        // The message shown to the user, in GBK. The overlong name has 251 + 5 = 256 bytes, one
        // more than a file name may have.
        std::string failure;
    } cases[] = {
        {"under a regular file", dir.Path() / "file" / "x.xlsx", Gbk("路径中有一项不是文件夹")},
        {"missing directory", dir.Path() / "none" / "x.xlsx", Gbk("文件夹不存在")},
        {"target is a directory", dir.Path() / "folder.xlsx", Gbk("已有同名的文件夹")},
        {"name too long", dir.Path() / (std::string(251, 'n') + ".xlsx"), Gbk("文件名过长")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const OrderListExportResult result = WriteOrderListXlsx(c.target, fine);
        EXPECT_EQ(result.failure, c.failure);
        // The same two names as before the call: a failed export leaves neither a target nor a
        // temporary. The next check covers the inside of the folder that bears the target's name.
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"file", "folder.xlsx"}));
        EXPECT_TRUE(fs::is_empty(dir.Path() / "folder.xlsx"));
    }
}

// A sheet cell holds 32,767 characters; one longer cell used to fail the
// whole workbook. It is cut, marked, and counted.
TEST(OrderListXlsx, OverlongCellsAreCutAndMarkedAndNulBytesBecomeSpaces) {
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3 cannot import openpyxl";
    // Six characters of three UTF-8 bytes each. The mark counts towards the limit, so a cut cell
    // keeps 32,767 - 6 = 32,761 characters of its own text.
    const std::string mark =
        "\xE2\x80\xA6\xEF\xBC\x88\xE5\xB7\xB2\xE6\x88\xAA\xE6\x96\xAD\xEF\xBC\x89";
    // The limit is in characters, not bytes: this text is 80,000 bytes in GBK but 40,000
    // characters, and 32,761 of them must survive. Cutting by bytes would keep a different number
    // and could split a character.
    std::string zhongs;  // 40,000 times 中, GBK
    for (int i = 0; i < 40000; ++i)
        zhongs += kZhong;
    std::string zhongsCut;  // 32,761 times 中, UTF-8
    for (int i = 0; i < 32761; ++i)
        zhongsCut += "\xE4\xB8\xAD";
    struct Case {
        const char* name;
        std::string cell;  // GBK
        std::string read;  // UTF-8, as openpyxl reads it back
        // Number of cells reported as cut. Replacing a NUL by a space shortens nothing and is not
        // counted.
        std::size_t cut;
    } cases[] = {
        {"exactly_the_limit", std::string(32767, 'a'), std::string(32767, 'a'), 0},
        {"one_over", std::string(32768, 'a'), std::string(32761, 'a') + mark, 1},
        {"double_byte_text", zhongs, zhongsCut + mark, 1},
        {"NUL_inside", std::string("a\0b", 3), "a b", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        const fs::path target = dir.Path() / "long.xlsx";
        const OrderListExportResult result =
            WriteOrderListXlsx(target, {{"ID", "text"}, {{"1", c.cell}}});
        ASSERT_TRUE(result.Written()) << result.failure;
        EXPECT_EQ(result.cutCells, c.cut);
        const nlohmann::json cells = ReadBack(target);
        // The shape is checked before indexing: a header row and one order, two cells each. The
        // long text is at row 1, column 1.
        ASSERT_TRUE(cells.is_array() && cells.size() == 2 && cells[1].size() == 2) << cells;
        EXPECT_EQ(cells[1][1][0], "s");
        // A plain comparison inside EXPECT_TRUE keeps a failure readable: EXPECT_EQ would print
        // both texts, each up to about 98,000 bytes, where the size is enough.
        EXPECT_TRUE(cells[1][1][1] == c.read)
            << "read " << cells[1][1][1].get<std::string>().size() << " bytes";
    }
}

// A name may have 255 bytes; the temporary beside it must not need more.
TEST(OrderListExport, LongestNamesAreWrittenAndTooLongOnesSaySoInChinese) {
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3 cannot import openpyxl";
    const OrderListTable table{{"ID"}, {{"1"}}};
    struct Case {
        const char* name;
        // Lengths include the extension, so 241 + 4 is 245. A temporary named after the target
        // plus a dot and six characters would need 252 bytes at 245, which fits, but 262 at 255,
        // which does not. The 255-byte cases thus show that the temporary's name does not simply
        // grow with the target's.
        std::string file;
        std::string failure;
    } cases[] = {
        {"csv_245_bytes", std::string(241, 'c') + ".csv", ""},
        {"xlsx_245_bytes", std::string(240, 'x') + ".xlsx", ""},
        {"csv_255_bytes", std::string(251, 'c') + ".csv", ""},
        {"xlsx_255_bytes", std::string(250, 'x') + ".xlsx", ""},
        {"csv_256_bytes", std::string(252, 'c') + ".csv", Gbk("文件名过长")},
        {"xlsx_256_bytes", std::string(251, 'x') + ".xlsx", Gbk("文件名过长")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        const OrderListExportResult result = ExportOrderList(dir.Path() / c.file, table);
        EXPECT_EQ(result.failure, c.failure);
        // An empty failure means success, and then the target stands alone. A refused name must
        // leave the directory as empty as it was.
        if (c.failure.empty()) {
            EXPECT_EQ(dir.Names(), std::vector<std::string>{c.file});
        } else {
            EXPECT_EQ(dir.Names(), std::vector<std::string>{});
        }
    }
}

TEST(OrderListExport, CsvIsWrittenWholeWithNothingLeftBeside) {
    TempDirectory dir;
    const fs::path target = dir.Path() / "orders.csv";
    // The new document has 17 bytes. Had it been written over the old content without truncating
    // or replacing, the tail of the 5,000 bytes would remain and the comparison below would fail.
    std::ofstream(target) << std::string(5000, 'o');  // longer than the new file
    const OrderListExportResult result = ExportOrderList(target, {{"ID"}, {{"1"}}});
    ASSERT_TRUE(result.Written()) << result.failure;
    std::ifstream in(target, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line declares a
    // function instead of a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "\xEF\xBB\xBFID\r\n\"=\"\"1\"\"\"\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"orders.csv"});
}

// A workbook export killed half-way (kill -9) leaves its private directory
// "<name>.xlsx.XXXXXX"; the next export to that directory clears such
// directories, and nothing else.
TEST(OrderListExport, NextExportClearsDirectoriesThatAKilledExportLeft) {
    TempDirectory dir;
    TempDirectory elsewhere;
    // The target of the symbolic link made below. If the cleanup followed the link, this file
    // would disappear.
    std::ofstream(elsewhere.Path() / "victim") << "keep";
    const fs::path d = dir.Path();
    struct Row {
        const char* name;
        std::string entry;
        // Creates the entry at the given path. It is a std::function because one of the makers
        // captures the other directory, which a plain function pointer cannot do.
        std::function<void(const fs::path&)> make;
        bool removed;
    };
    const auto folder = [](const fs::path& p) { fs::create_directory(p); };
    const auto folderWithFile = [](const fs::path& p) {
        fs::create_directory(p);
        std::ofstream(p / "book.xlsx") << "PK half";
    };
    // An entry goes when it is a real directory named with .xlsx in either case, a dot and six
    // letters or digits, and nobody holds its lock. The other rows each keep an entry by breaking
    // a condition: a tail of five characters, a hyphen in it, another extension, a regular file, a
    // link, or a lock.
    std::vector<Row> rows = {
        {"empty_leftover", "orders.xlsx.AbC123", folder, true},
        {"leftover_with_half_a_workbook", "old.xlsx.zz9ZZ9", folderWithFile, true},
        {"upper_case_suffix", "old.XLSX.Qw3rTy", folder, true},
        {"five_characters_only", "orders.xlsx.AbC12", folder, false},
        {"other_suffix", "notes.txt.AbC123", folder, false},
        {"no_name_before", ".xlsx.AbC123x", folder, false},
        {"punctuation_in_the_tail", "orders.xlsx.AbC-23", folder, false},
        {"regular_file", "file.xlsx.AbC123", [](const fs::path& p) { std::ofstream(p) << "x"; },
         false},
        {"link_to_a_directory", "link.xlsx.AbC123",
         [&](const fs::path& p) { fs::create_directory_symlink(elsewhere.Path(), p); }, false},
        {"export_in_progress", "busy.xlsx.AbC123", folder, false},
    };
    // Giving a directory to another user needs root, so this row exists only in such a run.
    // Elsewhere the table is simply one row shorter.
    if (geteuid() == 0) {
        rows.push_back({"owned_by_another_user", "nobody.xlsx.AbC123",
                        [](const fs::path& p) {
                            fs::create_directory(p);
                            ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
                        },
                        false});
    }
    for (const Row& row : rows)
        row.make(d / row.entry);
    // An export that runs holds its directory locked.
    const int busy = open((d / "busy.xlsx.AbC123").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(busy, 0);
    // flock locks belong to the open file description, not to the process. The exporter opening
    // the same directory for itself therefore meets a conflict even inside this one process, just
    // as with a second running export.
    ASSERT_EQ(flock(busy, LOCK_EX), 0);

    // A CSV export triggers the cleanup too, although the leftovers come from workbooks.
    const OrderListExportResult result = ExportOrderList(d / "new.csv", {{"ID"}, {{"1"}}});
    // Closing releases the lock, so it has to wait until the export has returned; earlier, the
    // busy directory would look abandoned.
    close(busy);
    ASSERT_TRUE(result.Written()) << result.failure;
    EXPECT_TRUE(fs::exists(d / "new.csv"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // symlink_status looks at the link itself. Plain exists would follow it and report on the
        // other directory instead.
        EXPECT_EQ(!fs::exists(fs::symlink_status(d / row.entry)), row.removed);
    }
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"victim"});
}

// The day's report: the journal's orders of that local day, written through
// the exporter and read back by openpyxl: placed and shipped, refused with the
// marketplace's reason, still waiting; the day after is not in it.
TEST(DailyReport, WritesTheDaysOrdersWithTheirResults) {
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3 cannot import openpyxl";
    // POSIX counts the offset westwards, so CST-8 is eight hours ahead of UTC. The report cuts
    // days in local time, and this makes the result independent of the machine's zone; tzset
    // applies the change.
    setenv("TZ", "CST-8", 1);
    tzset();
    TempDirectory dir;
    auto journal = ShipmentJournal::Open(dir.Path() / "config" / "journal.db").journal;
    ASSERT_TRUE(journal);
    constexpr std::int64_t kTen = 1797300000;  // 2026-12-15 10:00:00 in China
    // Records one order as sent and confirmed at the given time. The && keeps a failed attempt
    // from being dereferenced. The assertion leaves just this lambda on failure, which is why it
    // must return nothing.
    const auto place = [&](const std::string& tradeId, std::int64_t at) {
        GiftOrderEntry entry;
        entry.tradeId = tradeId;
        entry.recipient = Gbk("张三,13800138000,浙江省 杭州市 西湖区 文三路1号");
        entry.gift = Gbk("抽纸");
        const auto attempt = journal->BeginPlacement({entry}, at);
        ASSERT_TRUE(attempt && journal->ConfirmPlacement(*attempt));
    };
    place("3561201987654321001", kTen);
    place("3561201987654321002", kTen + 60);
    place("3561201987654321003", kTen + 120);
    // Exactly one day later, so it falls on 16 December and must be missing from the report.
    place("3561201987654321004", kTen + 86400);
    // The posts follow all placements: order 001 ends at kTen + 601 and 002 at kTen + 701. These
    // times, not the placement times, decide the order of the rows below.
    const auto shipped = journal->BeginPost("3561201987654321001", "YTO", "YT1", kTen + 600);
    ASSERT_TRUE(journal->EndPost(*shipped, JournalOutcome::kShipped, "", kTen + 601));
    const auto refused = journal->BeginPost("3561201987654321002", "YTO", "YT2", kTen + 700);
    ASSERT_TRUE(journal->EndPost(*refused, JournalOutcome::kRefused,
                                 Gbk("发货失败：淘宝未接受（运单号不存在）"), kTen + 701));

    const DailyReportResult written = WriteDailyReport(*journal, dir.Path(), "2026-12-15");
    EXPECT_EQ(written.text, Gbk("日报已保存：报表/2026-12-15.xlsx（3单）"));
    EXPECT_EQ(written.file, dir.Path() / "报表" / "2026-12-15.xlsx");
    const nlohmann::json cells = ReadBack(written.file);
    // Eight rows: the header, three orders, an empty row and three summary rows.
    ASSERT_TRUE(cells.is_array() && cells.size() == 8) << cells;
    // Collects one column from top to bottom. A row that is too short or a cell without text gives
    // "", so the summary rows, which fill fewer columns, can be compared alike.
    const auto column = [&](std::size_t index) {
        std::vector<std::string> values;
        for (const auto& row : cells)
            values.push_back(row.size() > index && row[index][1].is_string()
                                 ? row[index][1].get<std::string>()
                                 : "");
        return values;
    };
    // Newest event first; below, the day's gift orders. These rows were
    // recorded without a unit price: what they cost is not known.
    EXPECT_EQ(column(0), (std::vector<std::string>{"商家订单号", "3561201987654321002",
                                                   "3561201987654321001", "3561201987654321003", "",
                                                   "礼品订单", "下单结果未知", "金额（元）"}));
    // Three orders confirmed and none unanswered. In place of a sum, the money row says that a
    // unit price could not be read, so an unknown cost is not shown as zero.
    EXPECT_EQ(column(1), (std::vector<std::string>{
                             "收货信息", "张三,13800138000,浙江省 杭州市 西湖区 文三路1号",
                             "张三,13800138000,浙江省 杭州市 西湖区 文三路1号",
                             "张三,13800138000,浙江省 杭州市 西湖区 文三路1号", "", "3", "0",
                             "发货记录中的礼品单价无法识别（）"}));
    EXPECT_EQ(column(7),
              (std::vector<std::string>{"发货结果", "发货失败：淘宝未接受（运单号不存在）",
                                        "已发货", "待发货", "", "", "", ""}));
    // Placement times in local time. They run 10:01, 10:00, 10:02 because the rows follow the
    // latest event, not this column.
    EXPECT_EQ(column(3),
              (std::vector<std::string>{"下单时间", "2026-12-15 10:01:00", "2026-12-15 10:00:00",
                                        "2026-12-15 10:02:00", "", "", "", ""}));

    // There is no month 13: the date is refused with a message, and the empty path tells the
    // caller that no report was saved.
    const DailyReportResult bad = WriteDailyReport(*journal, dir.Path(), "2026-13-01");
    EXPECT_EQ(bad.text, Gbk("日报未保存：日期无效"));
    EXPECT_TRUE(bad.file.empty());
}

// Below the orders: the day's gift orders the member site confirmed, those
// whose answer was lost, and what both cost; a refused one and the next
// day's are not counted.
TEST(DailyReport, GiftOrdersAndTheMoneySpentBelowTheOrders) {
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3 cannot import openpyxl";
    setenv("TZ", "CST-8", 1);
    tzset();
    TempDirectory dir;
    auto journal = ShipmentJournal::Open(dir.Path() / "config" / "journal.db").journal;
    ASSERT_TRUE(journal);
    constexpr std::int64_t kTen = 1797300000;  // 2026-12-15 10:00:00 in China
    // Unlike the helper of the test above, this one records a price and hands back the open
    // attempt, so each caller chooses its end: confirm, cancel or leave it unanswered.
    const auto send = [&](const std::string& tradeId, const char* price, std::int64_t at) {
        GiftOrderEntry entry;
        entry.tradeId = tradeId;
        entry.recipient = Gbk("张三,13800138000,浙江省 杭州市 西湖区 文三路1号");
        entry.gift = Gbk("抽纸");
        entry.unitPrice = price;
        return journal->BeginPlacement({entry}, at);
    };
    const auto first = send("3561201987654321001", "1.50", kTen);
    ASSERT_TRUE(first && journal->ConfirmPlacement(*first));
    const auto second = send("3561201987654321002", "2.25", kTen + 60);
    ASSERT_TRUE(second && journal->ConfirmPlacement(*second));
    // Neither confirmed nor cancelled, this attempt stays open and lands in the row of unknown
    // results. Its price still counts as spent, since the order may have gone through.
    ASSERT_TRUE(send("3561201987654321003", "1.50", kTen + 120));  // no answer came
    const auto refused = send("3561201987654321004", "9.00", kTen + 180);
    // Cancelling takes the order out of the report altogether: it is missing from the count of
    // three orders as well as from the sum.
    ASSERT_TRUE(refused && journal->CancelPlacement(*refused));
    const auto tomorrow = send("3561201987654321005", "1.50", kTen + 86400);
    ASSERT_TRUE(tomorrow && journal->ConfirmPlacement(*tomorrow));

    const DailyReportResult written = WriteDailyReport(*journal, dir.Path(), "2026-12-15");
    EXPECT_EQ(written.text, Gbk("日报已保存：报表/2026-12-15.xlsx（3单）"));
    const nlohmann::json cells = ReadBack(written.file);
    ASSERT_TRUE(cells.is_array() && cells.size() == 8) << cells;
    // Reads the first two cells of a row, label and value; a cell without text gives "", as in the
    // separating row 4.
    const auto row = [&](std::size_t index) {
        std::vector<std::string> values;
        for (std::size_t column = 0; column < 2; ++column)
            values.push_back(cells[index][column][1].is_string()
                                 ? cells[index][column][1].get<std::string>()
                                 : "");
        return values;
    };
    EXPECT_EQ(row(4), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(row(5), (std::vector<std::string>{"礼品订单", "2"}));
    EXPECT_EQ(row(6), (std::vector<std::string>{"下单结果未知", "1"}));
    // 1.50 + 2.25 confirmed and 1.50 unanswered make 5.25. The cancelled 9.00 and the next day's
    // 1.50 would show up here at once if they were counted.
    EXPECT_EQ(row(7), (std::vector<std::string>{"金额（元）", "5.25"}));
}

}  // namespace
}  // namespace tovanu
