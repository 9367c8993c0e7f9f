// The day's report of the shipment journal: one workbook per local day,
// "报表/YYYY-MM-DD.xlsx" under the run directory, with a row per marketplace
// order that had a gift order sent or a consignment attempt that day (its
// gift order, tracking number and last result with its reason; "待发货"
// when none was made yet), and below them the day's gift orders placed, those
// without an answer, and what they cost in 元.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tovanu {

class ShipmentJournal;

struct DailyReportResult {
    std::filesystem::path file;  // where it was written; empty when not
    std::string text;            // GBK, for the status line
};

// Writes the report of `day` ("2024-05-01", local time). The text names the
// file ("日报已保存：报表/2024-05-01.xlsx（12单）") or says why nothing was
// written.
DailyReportResult WriteDailyReport(const ShipmentJournal& journal,
                                   const std::filesystem::path& runDirectory,
                                   const std::string& day);

// Writes the report of the local day of `now` so far: what happened from its
// midnight up to and with the minute of `now`, to the same file the day's
// final report later replaces. The text names the day and the time
// ("日报已保存（2024-05-01，截至 16:20）：报表/2024-05-01.xlsx（12单）").
DailyReportResult WriteDailyReportSoFar(const ShipmentJournal& journal,
                                        const std::filesystem::path& runDirectory,
                                        std::int64_t now);

}  // namespace tovanu
