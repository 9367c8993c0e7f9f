#include "shipping/OrderListFill.h"

#include "data/Charset.h"
#include "shipping/GiftOrderList.h"

namespace tovanu {

OrderListFill OrderListFill::From(const JsonDocument& reply, ShipmentJournal* journal,
                                  std::int64_t now) {
    OrderListFill fill;
    GiftOrderList list = ReadGiftOrderList(reply);
    if (list.reply != GiftOrderList::Reply::kRows) {
        fill.noAnswer_ = list.reply == GiftOrderList::Reply::kNoAnswer;
        fill.notice_ = charset::Gbk(fill.noAnswer_ ? "暂无订单（会员站没有回应）" : "暂无订单");
        return fill;
    }
    if (journal != nullptr) ApplyRecordedOutcomes(list.rows, *journal, now);
    fill.replaced_ = true;
    fill.rows_ = std::move(list.rows);
    return fill;
}

}  // namespace tovanu
