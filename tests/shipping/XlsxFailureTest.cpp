// The reasons a failed workbook names: the common ones in Chinese, the
// library's text for the rest.
#include "shipping/XlsxFailure.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <ostream>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

struct FailureCase {
    const char* name;
    int error;
    int systemError;
    const char* text;  // UTF-8; null: the library's own text after "表格写入失败："
};

const FailureCase kCases[] = {
    {"disk_full_on_close", LXW_ERROR_ZIP_FILE_OPERATION, ENOSPC, "磁盘空间不足"},
    {"no_permission", LXW_ERROR_CREATING_XLSX_FILE, EACCES, "没有权限写入此位置"},
    {"folder_gone", LXW_ERROR_CREATING_XLSX_FILE, ENOENT, "文件夹不存在"},
    {"file_not_made_no_cause", LXW_ERROR_CREATING_XLSX_FILE, 0, "没有权限写入此位置"},
    {"temporary_file", LXW_ERROR_CREATING_TMPFILE, 0, "无法使用临时文件"},
    {"zip_without_cause", LXW_ERROR_ZIP_CLOSE, 0, "压缩表格文件出错"},
    {"memory", LXW_ERROR_MEMORY_MALLOC_FAILED, ENOMEM, "内存不足"},
    {"too_many_rows", LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, 0, "行数或列数超出表格上限"},
    {"cell_too_long", LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, 0, "单元格文字过长"},
    {"other", LXW_ERROR_FEATURE_NOT_SUPPORTED, 0, nullptr},
};

// The row's name, so the test names stay the same from run to run.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class XlsxFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(XlsxFailureTest, NamesTheCause) {
    const FailureCase& c = GetParam();
    const std::string expected =
        c.text != nullptr ? Gbk(c.text)
                          : Gbk("表格写入失败：") + lxw_strerror(static_cast<lxw_error>(c.error));
    EXPECT_EQ(XlsxFailureText(c.error, c.systemError), expected);
}

INSTANTIATE_TEST_SUITE_P(Errors, XlsxFailureTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovanu
