// A gift order as the journal tests record it: to `name` (UTF-8), for the
// marketplace order `tradeId`, GBK texts.
#pragma once

#include <string>

#include "data/Charset.h"
#include "journal/JournalEntries.h"

namespace tovanu::testing {

inline GiftOrderEntry JournalGift(const std::string& tradeId, const char* name) {
    GiftOrderEntry row;
    row.tradeId = tradeId;
    row.name = charset::Gbk(name);
    row.phone = "13912345678";
    row.recipient =
        row.name + charset::Gbk(",13912345678,浙江省 杭州市 西湖区 文三路1号,") + tradeId;
    row.gift = charset::Gbk("洗衣液");
    row.sender = charset::Gbk("义乌仓");
    row.unitPrice = "2.00";
    return row;
}

}  // namespace tovanu::testing
