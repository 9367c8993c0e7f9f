// What the batch list becomes after a reply of the member site's placed gift
// orders: the reply's rows (with their last recorded results), or the rows
// kept and a notice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/JsonDocument.h"
#include "shipping/BatchOrderRow.h"

namespace tovanu {

class ShipmentJournal;

class OrderListFill {
public:
    // The rows of the reply's `list`, each showing its last recorded result
    // when a journal is given. A reply without orders keeps the rows and
    // says "暂无订单"; no usable reply (nothing, or not JSON) keeps them and
    // says "暂无订单（会员站没有回应）".
    static OrderListFill From(const JsonDocument& reply, ShipmentJournal* journal,
                              std::int64_t now);

    // True when the rows are to be replaced by Rows().
    bool Replaced() const { return replaced_; }
    std::vector<BatchOrderRow>& Rows() { return rows_; }
    // The notice when the rows stay (GBK); "" otherwise.
    const std::string& Notice() const { return notice_; }
    // No usable reply came.
    bool NoAnswer() const { return noAnswer_; }

private:
    bool replaced_ = false;
    bool noAnswer_ = false;
    std::vector<BatchOrderRow> rows_;
    std::string notice_;
};

}  // namespace tovanu
