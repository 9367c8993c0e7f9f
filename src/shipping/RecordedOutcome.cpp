#include "shipping/RecordedOutcome.h"

#include "shop/ShopClient.h"

namespace tovanu {

std::optional<ConsignOutcome> RecordedOutcome(const ShipmentJournal& journal,
                                              std::string_view tradeId) {
    const std::optional<ConsignmentEntry> last = journal.LastConsignment(tradeId);
    if (!last) return std::nullopt;
    if (!last->outcome) return ConsignOutcome{ConsignState::kUnknown, ShopClient::UnknownText()};
    switch (*last->outcome) {
        case JournalOutcome::kShipped:
        case JournalOutcome::kShippedChecked:
            return ConsignOutcome{ConsignState::kShipped, last->detail};
        case JournalOutcome::kRefused:
        case JournalOutcome::kNotSent:
            return ConsignOutcome{ConsignState::kFailed, last->detail};
        case JournalOutcome::kUnknown:
        case JournalOutcome::kInFlight:
        case JournalOutcome::kUnrecognised:
            return ConsignOutcome{ConsignState::kUnknown, last->detail};
        case JournalOutcome::kNotAwaiting:
            return ConsignOutcome{ConsignState::kNotAwaiting, last->detail};
        case JournalOutcome::kLoginLapsed:
            return ConsignOutcome{ConsignState::kLoginExpired, last->detail};
    }
    return ConsignOutcome{ConsignState::kUnknown, ShopClient::UnknownText()};
}

}  // namespace tovanu
