// The orders 全自动 held for the seller (待处理), as the journal has them,
// without the window: newest first, each with its recipient line, the
// reason and when the round held it; 忽略 dismisses orders for good (the
// journal's DismissOrder: no round holds or orders them again); 手动下单
// hands their lines to the recipient box. Texts are GBK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "journal/JournalEntries.h"

namespace tovanu {

class ShipmentJournal;

class HeldOrderList {
public:
    // The journal may be null: the list says it cannot be read.
    explicit HeldOrderList(ShipmentJournal* journal) : journal_(journal) {}

    // Reads the held orders again: "" when read, else the message (the list
    // empty then).
    std::string Refresh();
    const std::vector<HeldOrderEntry>& Rows() const { return rows_; }

    // "2024-05-01 16:20" of `at` (local time).
    static std::string WhenText(std::int64_t at);

    // The recipient lines of the rows at `indices`, each ended by CR LF.
    std::string Lines(const std::vector<std::size_t>& indices) const;
    // 手动下单's words: "已将2条地址填入检测前地址，请点击检测后购买".
    static std::string ManualText(std::size_t count);

    // 忽略: dismisses the rows' orders at `now` and reads the list again;
    // "" when every one was kept, else the message.
    std::string Dismiss(const std::vector<std::size_t>& indices, std::int64_t now);

private:
    ShipmentJournal* journal_;
    std::vector<HeldOrderEntry> rows_;
};

}  // namespace tovanu
