// Why libxlsxwriter could not write a workbook, as the seller reads it (GBK):
// the common causes in Chinese, the library's own text for the rest.
#pragma once

#include <string>

namespace tovanu {

// `lxwError`: the library's lxw_error; `systemError`: errno as the call left
// it (0: none). A file error with a system cause names the cause
// ("磁盘空间不足", "没有权限写入此位置", "文件夹不存在").
std::string XlsxFailureText(int lxwError, int systemError);

}  // namespace tovanu
