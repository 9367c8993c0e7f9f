// Saving the order list: CSV bytes, and workbooks read back by a real
// spreadsheet reader (openpyxl) to see that every cell is text.
#include "shop/OrderListExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "data/Charset.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

// GBK: 中 and 张三.
const std::string kZhong = "\xD6\xD0";
const std::string kZhangSan = "\xD5\xC5\xC8\xFD";

class TempDirectory {
public:
    TempDirectory()
        : path_(fs::temp_directory_path() /
                ("tovanu-export-" + std::to_string(std::random_device()()))) {
        fs::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

// One header and one row of one cell, so the field under test stands alone between the header line
// and the last CR LF.
std::string Csv(const std::string& cell) {
    return OrderListCsv({{"h"}, {{cell}}});
}

TEST(OrderListCsv, FieldsStayTextQuotedAndNeverRunAsFormulas) {
    struct Case {
        const char* why;
        std::string cell;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Csv(c.cell), "\xEF\xBB\xBFh\r\n" + c.field + "\r\n");
    }
}

TEST(OrderListCsv, DocumentHasByteOrderMarkHeaderAndCrLfLines) {
    // The tables hold GBK and the file is UTF-8. The ID column follows the number rule as well, so
    // even 1 is written as a string formula, while empty cells stay empty and the second row ends
    // in two bare commas.
    const OrderListTable table{{"ID", Gbk("快递单号"), Gbk("收货信息")},
                               {{"1", "0123", kZhangSan + ",13800138000"}, {"2", "", ""}}};
    EXPECT_EQ(OrderListCsv(table),
              "\xEF\xBB\xBF"
              "ID,\xE5\xBF\xAB\xE9\x80\x92\xE5\x8D\x95\xE5\x8F\xB7,"
              "\xE6\x94\xB6\xE8\xB4\xA7\xE4\xBF\xA1\xE6\x81\xAF\r\n"
              "\"=\"\"1\"\"\",\"=\"\"0123\"\"\",\"\xE5\xBC\xA0\xE4\xB8\x89,13800138000\"\r\n"
              "\"=\"\"2\"\"\",,\r\n");
    // A table without rows still gives its header line.
    EXPECT_EQ(OrderListCsv({{"ID"}, {}}), "\xEF\xBB\xBFID\r\n");
}

// The cells of the workbook's first sheet as openpyxl sees them:
// [[type, value], ...] per row; null when the reader fails.
nlohmann::json ReadBack(const fs::path& workbook) {
    const std::string command =
        "'" TOVANU_PYTHON3 "' '" TOVANU_READ_XLSX_SCRIPT "' '" + workbook.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return nullptr;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    if (status != 0) return nullptr;
    return nlohmann::json::parse(out, nullptr, false);
}

bool OpenpyxlAvailable() {
    return std::system("'" TOVANU_PYTHON3 "' -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

TEST(OrderListXlsx, ReadsBackAsStringsWithEveryDigitAndReplacesTheTarget) {
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3 cannot import openpyxl";
    TempDirectory dir;
    const fs::path target = dir.Path() / "orders.xlsx";
    std::ofstream(target) << "stale";
    const OrderListTable table{
        {"ID", Gbk("订单编号"), Gbk("快递单号"), Gbk("商家订单号"), Gbk("收货信息")},
        {{"1", "3300112233445566778", "0123456789012", "3561201987654321001",
          kZhangSan + ",13800138000," + kZhong},
         {"2", "=1+2", "", "00", "1E5"}}};
    std::string error;
    ASSERT_TRUE(WriteOrderListXlsx(target, table, &error)) << error;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"orders.xlsx"});

    const nlohmann::json cells = ReadBack(target);
    ASSERT_TRUE(cells.is_array()) << cells;
    std::vector<std::vector<std::string>> all{table.headers};
    all.insert(all.end(), table.rows.begin(), table.rows.end());
    ASSERT_EQ(cells.size(), all.size());
    for (std::size_t row = 0; row < all.size(); ++row) {
        for (std::size_t column = 0; column < all[row].size(); ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            const std::string& cell = all[row][column];
            if (cell.empty()) {
                EXPECT_TRUE(column >= cells[row].size() || cells[row][column][1].is_null());
                continue;
            }
            ASSERT_LT(column, cells[row].size());
            EXPECT_EQ(cells[row][column][0], "s");
            EXPECT_EQ(cells[row][column][1], charset::GbkToUtf8(cell));
        }
    }
}

TEST(OrderListXlsx, FailureSaysWhyAndLeavesNothingBehind) {
    TempDirectory dir;
    std::ofstream(dir.Path() / "file") << "x";
    fs::create_directory(dir.Path() / "folder.xlsx");
    const OrderListTable fine{{"ID"}, {{"1"}}};
    const OrderListTable tooLong{{"ID"}, {{std::string(40000, 'a')}}};
    struct Case {
        const char* why;
        fs::path target;
        const OrderListTable& table;
    } cases[] = {
        {"under a regular file", dir.Path() / "file" / "x.xlsx", fine},
        {"missing directory", dir.Path() / "none" / "x.xlsx", fine},
        {"target is a directory", dir.Path() / "folder.xlsx", fine},
        {"cell longer than a sheet holds", dir.Path() / "long.xlsx", tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string error;
        EXPECT_FALSE(WriteOrderListXlsx(c.target, c.table, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"file", "folder.xlsx"}));
        EXPECT_TRUE(fs::is_empty(dir.Path() / "folder.xlsx"));
    }
}

}  // namespace
}  // namespace tovanu
