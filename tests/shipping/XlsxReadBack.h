// Workbooks read back by another program: openpyxl, through read_xlsx.py
// (TOVANU_PYTHON3 and TOVANU_READ_XLSX_SCRIPT come from the build).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace tovanu::testing {

// The cells of the workbook's first sheet as openpyxl sees them: [[type,
// value], ...] per row (`what` "widths": the column widths); null when the
// reader fails.
inline nlohmann::json ReadBack(const std::filesystem::path& workbook,
                               const std::string& what = {}) {
    const std::string command = "'" TOVANU_PYTHON3 "' '" TOVANU_READ_XLSX_SCRIPT "' '" +
                                workbook.string() + "'" + (what.empty() ? "" : " " + what);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return nullptr;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    if (pclose(pipe) != 0) return nullptr;
    return nlohmann::json::parse(out, nullptr, false);
}

inline bool OpenpyxlAvailable() {
    return std::system("'" TOVANU_PYTHON3 "' -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

}  // namespace tovanu::testing
