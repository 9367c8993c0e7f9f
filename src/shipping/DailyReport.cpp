#include "shipping/DailyReport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "data/Charset.h"
#include "data/LocalTime.h"
#include "data/YuanAmount.h"
#include "journal/JournalRecords.h"
#include "journal/ShipmentJournal.h"
#include "shipping/OrderListExport.h"

namespace tovanu {

namespace {

// Local midnight of "YYYY-MM-DD"; none when the text is no such day.
std::optional<std::int64_t> DayStart(const std::string& day) {
    int year = 0, month = 0, date = 0;
    char tail = 0;
    if (day.size() != 10 ||
        std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &tail) != 3) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = date;
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    // mktime carries an impossible date over ("2024-13-01" as 2025-01-01).
    if (at == static_cast<std::time_t>(-1) || local.tm_mday != date || local.tm_mon != month - 1 ||
        local.tm_year != year - 1900) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(at);
}

}  // namespace

namespace {

// The report of [from, to) as the day's file; `saved` opens the text that
// names it.
DailyReportResult WriteReport(const ShipmentJournal& journal,
                              const std::filesystem::path& runDirectory, const std::string& day,
                              std::int64_t from, std::int64_t to, const std::string& saved) {
    DailyReportResult result;
    const JournalRecords records(journal);
    const auto found = records.Find(from, to, "");
    if (!found) {
        result.text = charset::Gbk("日报未保存：") + records.LastError();
        return result;
    }
    const std::optional<AutoDaySummary> summary = journal.AutoSummary(from, to);
    if (!summary) {
        result.text = charset::Gbk("日报未保存：") + journal.LastError();
        return result;
    }
    OrderListTable table;
    table.headers = JournalRecords::Captions();
    for (const JournalRecords::Row& row : found->rows) {
        std::vector<std::string> cells = JournalRecords::Cells(row);
        // No attempt yet: the order still waits for its consignment.
        if (!row.hasConsignment) cells[7] = charset::Gbk("待发货");
        table.rows.push_back(std::move(cells));
    }
    const std::size_t orders = table.rows.size();
    // Below the orders, after a blank line: the day's gift orders and what
    // they cost (an order whose answer was lost counts until settled).
    table.rows.emplace_back();
    table.rows.push_back({charset::Gbk("礼品订单"), std::to_string(summary->ordered)});
    table.rows.push_back({charset::Gbk("下单结果未知"), std::to_string(summary->unknown)});
    table.rows.push_back({charset::Gbk("金额（元）"), summary->spentError.empty()
                                                          ? YuanText(summary->spent)
                                                          : summary->spentError});

    const std::filesystem::path folder = runDirectory / std::filesystem::path(u8"报表");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path file = folder / (day + ".xlsx");
    const OrderListExportResult written = WriteOrderListXlsx(file, table);
    if (!written.Written()) {
        result.text = charset::Gbk("日报未保存：") + written.failure;
        return result;
    }
    result.file = file;
    result.text = saved + charset::Gbk("：报表/") + day + charset::Gbk(".xlsx（") +
                  std::to_string(orders) + charset::Gbk("单）");
    return result;
}

// The next local midnight after `dayStart`, whatever the day's length.
std::int64_t NextDayStart(std::int64_t dayStart) {
    std::tm local = LocalTime(dayStart + 36 * 3600);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace

DailyReportResult WriteDailyReport(const ShipmentJournal& journal,
                                   const std::filesystem::path& runDirectory,
                                   const std::string& day) {
    const std::optional<std::int64_t> from = DayStart(day);
    if (!from) return {{}, charset::Gbk("日报未保存：日期无效")};
    return WriteReport(journal, runDirectory, day, *from, NextDayStart(*from),
                       charset::Gbk("日报已保存"));
}

DailyReportResult WriteDailyReportSoFar(const ShipmentJournal& journal,
                                        const std::filesystem::path& runDirectory,
                                        std::int64_t now) {
    const std::tm local = LocalTime(now);
    char day[16], clock[8];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", (local.tm_year + 1900) % 10000,
                  (local.tm_mon + 1) % 100, local.tm_mday % 100);
    std::snprintf(clock, sizeof clock, "%02d:%02d", local.tm_hour % 100, local.tm_min % 100);
    const std::optional<std::int64_t> from = DayStart(day);
    if (!from) return {{}, charset::Gbk("日报未保存：日期无效")};
    // Up to the end of the minute the text names.
    const std::int64_t to = std::min(now - local.tm_sec + 60, NextDayStart(*from));
    return WriteReport(
        journal, runDirectory, day, *from, to,
        charset::Gbk("日报已保存（") + day + charset::Gbk("，截至 ") + clock + charset::Gbk("）"));
}

}  // namespace tovanu
