// What the shipment journal last recorded for a marketplace order, as the
// batch list shows it.
#pragma once

#include <optional>
#include <string_view>

#include "journal/ShipmentJournal.h"
#include "shop/ConsignOutcome.h"

namespace tovanu {

// The row state and text of the order's last consignment attempt; none when
// the journal holds no attempt. A post that never got its outcome (the
// program ended during it) reads unknown.
std::optional<ConsignOutcome> RecordedOutcome(const ShipmentJournal& journal,
                                              std::string_view tradeId);

}  // namespace tovanu
