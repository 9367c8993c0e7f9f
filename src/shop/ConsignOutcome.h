// What became of one consignment, as the marketplace's own pages show it.
#pragma once

#include <string>

namespace tovanu {

enum class ConsignState {
    kShipped,       // after our post, the marketplace's page says this order cannot be
                    // consigned any more (or the journal already holds it shipped)
    kNotAwaiting,   // that page before any post of ours: nothing posted
    kLoginExpired,  // the form page was the login page: nothing posted
    kFailed,        // nothing shipped for sure: refused after the post, or nothing
                    // posted (form cut short, busy, fields missing, no journal)
    kUnknown,       // the order's state is not known: the page after the post could
                    // not be read or was none we know, a stop cut the post off, or an
                    // earlier post of ours may still land
    kStopped,       // the running work was stopped before anything was posted
};

struct ConsignOutcome {
    ConsignState state = ConsignState::kUnknown;
    std::string text;  // GBK, the row's sync text
};

// True for the states a retry sends again (nothing shipped for sure).
inline bool IsRetryable(ConsignState state) {
    return state == ConsignState::kFailed || state == ConsignState::kUnknown ||
           state == ConsignState::kLoginExpired;
}

}  // namespace tovanu
