#include "shipping/GiftOrderList.h"

#include "data/Charset.h"
#include "journal/ShipmentJournal.h"
#include "shipping/RecordedOutcome.h"

namespace tovanu {

namespace {

std::string StatusText(const std::string& status) {
    if (status == "2") return charset::Gbk("已出单号");
    if (status == "1") return charset::Gbk("待出单号");
    if (status == "0") return charset::Gbk("已取消订单");
    return {};
}

}  // namespace

const std::string& WaitingSyncText() {
    static const std::string text = charset::Gbk("待同步");
    return text;
}

const std::string& NoTrackingText() {
    static const std::string text = charset::Gbk("等待快递单号");
    return text;
}

GiftOrderList ReadGiftOrderList(const JsonDocument& reply) {
    GiftOrderList list;
    const int count = reply.GetCount("list");
    if (count < 1) {
        const bool noAnswer = reply.GetText("status").empty() && reply.GetText("msg").empty();
        list.reply = noAnswer ? GiftOrderList::Reply::kNoAnswer : GiftOrderList::Reply::kEmpty;
        return list;
    }
    list.reply = GiftOrderList::Reply::kRows;
    list.rows.resize(static_cast<std::size_t>(count));
    std::string path;
    const auto member = [&](const char* name) { return reply.GetText(path + name); };
    for (int i = 0; i < count; ++i) {
        path = "list[" + std::to_string(i) + "].";
        auto& cells = list.rows[static_cast<std::size_t>(i)].cells;
        cells[1] = member("order_no");
        cells[2] = member("lipin");
        cells[3] = member("kuadi");
        cells[4] = member("note_no");
        cells[5] = member("rec_zipcode");
        cells[6] = member("rec_name") + "," + member("rec_mobile") + "," + member("rec_province") +
                   " " + member("rec_city") + " " + member("rec_district") + " " +
                   member("rec_address");
        cells[7] = member("order_time");
        cells[8] = StatusText(member("order_status"));
        // A gift order not cancelled but without its tracking number yet.
        const bool awaitsTracking = cells[4].empty() && member("order_status") != "0";
        cells[9] = awaitsTracking ? NoTrackingText() : WaitingSyncText();
    }
    return list;
}

void ApplyRecordedOutcomes(std::vector<BatchOrderRow>& rows, ShipmentJournal& journal,
                           std::int64_t now) {
    std::vector<TrackingEntry> tracking;
    for (BatchOrderRow& row : rows) {
        const std::string& tradeId = row.cells[BatchOrderRow::kTradeColumn];
        if (tradeId.empty()) continue;
        if (!row.cells[BatchOrderRow::kTrackingColumn].empty()) {
            tracking.push_back({tradeId, row.cells[BatchOrderRow::kCourierColumn],
                                row.cells[BatchOrderRow::kTrackingColumn]});
        }
        if (std::optional<ConsignOutcome> recorded = RecordedOutcome(journal, tradeId)) {
            row.outcome = recorded->state;
            row.cells[BatchOrderRow::kSyncColumn] = std::move(recorded->text);
        }
    }
    if (!tracking.empty()) journal.RecordTrackings(tracking, now);
}

}  // namespace tovanu
