#include "shipping/ArrivedTrackingNumbers.h"

#include <map>

#include "shipping/GiftOrderList.h"

namespace tovanu {

bool ArrivedTrackingNumbers::Waits(const BatchOrderRow& row) {
    return !row.outcome && row.cells[BatchOrderRow::kSyncColumn] == NoTrackingText();
}

bool ArrivedTrackingNumbers::AnyWaits(const std::vector<BatchOrderRow>& rows) {
    for (const BatchOrderRow& row : rows) {
        if (Waits(row)) return true;
    }
    return false;
}

std::vector<ArrivedTrackingNumbers::Arrival> ArrivedTrackingNumbers::Match(
    const std::vector<BatchOrderRow>& rows, const std::vector<BatchOrderRow>& fresh) {
    // The fresh rows by their gift order number.
    std::map<std::string, const BatchOrderRow*> byNumber;
    for (const BatchOrderRow& row : fresh) {
        if (!row.cells[BatchOrderRow::kGiftOrderColumn].empty())
            byNumber.emplace(row.cells[BatchOrderRow::kGiftOrderColumn], &row);
    }
    std::vector<Arrival> arrivals;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BatchOrderRow& row = rows[i];
        if (!Waits(row)) continue;
        const auto found = byNumber.find(row.cells[BatchOrderRow::kGiftOrderColumn]);
        if (found == byNumber.end()) continue;
        const BatchOrderRow& now = *found->second;
        if (now.cells[BatchOrderRow::kTrackingColumn].empty() ||
            now.cells[BatchOrderRow::kTradeColumn] != row.cells[BatchOrderRow::kTradeColumn])
            continue;
        arrivals.push_back({static_cast<int>(i), now.cells[BatchOrderRow::kCourierColumn],
                            now.cells[BatchOrderRow::kTrackingColumn],
                            now.cells[BatchOrderRow::kStatusColumn], now.outcome,
                            now.cells[BatchOrderRow::kSyncColumn]});
    }
    return arrivals;
}

}  // namespace tovanu
