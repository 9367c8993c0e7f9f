// The member site's list of placed gift orders, read into batch rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/JsonDocument.h"
#include "shipping/BatchOrderRow.h"

namespace tovanu {

class ShipmentJournal;

struct GiftOrderList {
    enum class Reply {
        kRows,      // the reply listed orders
        kEmpty,     // a reply without orders
        kNoAnswer,  // no usable reply (nothing, or not JSON)
    };
    Reply reply = Reply::kNoAnswer;
    std::vector<BatchOrderRow> rows;
};

// The rows of a QueryOrders reply's `list`: a row waits for its sync
// ("待同步"), or for its tracking number ("等待快递单号") when it has none
// and is not cancelled.
GiftOrderList ReadGiftOrderList(const JsonDocument& reply);

// Records the tracking numbers first seen in `rows`, and shows each row's
// last recorded consignment (its state and text): a row recorded shipped is
// never sent again.
void ApplyRecordedOutcomes(std::vector<BatchOrderRow>& rows, ShipmentJournal& journal,
                           std::int64_t now);

// "待同步" and "等待快递单号".
const std::string& WaitingSyncText();
const std::string& NoTrackingText();

}  // namespace tovanu
