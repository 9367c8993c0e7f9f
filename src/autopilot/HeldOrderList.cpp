#include "autopilot/HeldOrderList.h"

#include <optional>

#include "data/Charset.h"
#include "data/LocalTime.h"
#include "journal/ShipmentJournal.h"

namespace tovanu {

namespace {

std::string Unreadable() {
    return charset::Gbk("发货记录无法读取，待处理无法显示");
}

}  // namespace

std::string HeldOrderList::Refresh() {
    rows_.clear();
    if (journal_ == nullptr) return Unreadable();
    std::optional<std::vector<HeldOrderEntry>> held = journal_->OpenHeldOrders();
    if (!held) return Unreadable();
    rows_ = std::move(*held);
    return {};
}

std::string HeldOrderList::WhenText(std::int64_t at) {
    const std::tm local = LocalTime(at);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

std::string HeldOrderList::Lines(const std::vector<std::size_t>& indices) const {
    std::string lines;
    for (const std::size_t index : indices) {
        if (index >= rows_.size()) continue;
        lines += rows_[index].line;
        lines += "\r\n";
    }
    return lines;
}

std::string HeldOrderList::ManualText(std::size_t count) {
    return charset::Gbk("已将") + std::to_string(count) +
           charset::Gbk("条地址填入检测前地址，请点击检测后购买");
}

std::string HeldOrderList::Dismiss(const std::vector<std::size_t>& indices, std::int64_t now) {
    if (journal_ == nullptr) return Unreadable();
    bool kept = true;
    for (const std::size_t index : indices) {
        if (index >= rows_.size()) continue;
        kept = journal_->DismissOrder(rows_[index].tradeId, now) && kept;
    }
    const std::string read = Refresh();
    if (!kept) return charset::Gbk("忽略未能写入发货记录，请检查磁盘");
    return read;
}

}  // namespace tovanu
