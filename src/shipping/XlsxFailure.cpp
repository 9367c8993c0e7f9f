#include "shipping/XlsxFailure.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <system_error>

#include "data/Charset.h"
#include "data/FileWrite.h"

namespace tovanu {

namespace {

bool IsFileError(int error) {
    switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string XlsxFailureText(int lxwError, int systemError) {
    if (systemError != 0 && IsFileError(lxwError))
        return FailureText(std::error_code(systemError, std::generic_category()));
    switch (lxwError) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return charset::Gbk("内存不足");
        case LXW_ERROR_CREATING_XLSX_FILE:
            return FailureText(std::make_error_code(std::errc::permission_denied));
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
            return charset::Gbk("无法使用临时文件");
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return charset::Gbk("压缩表格文件出错");
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
            return charset::Gbk("行数或列数超出表格上限");
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return charset::Gbk("单元格文字过长");
        default:
            return charset::Gbk("表格写入失败：") + lxw_strerror(static_cast<lxw_error>(lxwError));
    }
}

}  // namespace tovanu
