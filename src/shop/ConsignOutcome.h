// What became of one consignment, as the marketplace's own pages show it.
#pragma once

#include <string>

namespace tovanu {

enum class ConsignState {
    kShipped,       // the form page lost its order marker after the post
    kNotAwaiting,   // no order marker before posting: nothing posted
    kLoginExpired,  // the form page was the login page: nothing posted
    kFailed,        // posted, and the order still awaits shipment
    kUnknown,       // posted, and the form page could not be read afterwards,
                    // or the post was cut off by a stop after it left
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
