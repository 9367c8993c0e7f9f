// The least wall time one step of the road needs at a given round trip,
// from the requests the simulator recorded for it: the client sends one
// request at a time, so each costs at least a round trip (connecting and
// TLS handshakes cost more, but a connection kept from the step before
// saves them, so they are not counted); then the pauses the step makes on
// purpose.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "RequestReplay.h"

namespace tovanu::bench {

struct StepBound {
    std::size_t memberRequests = 0;
    std::size_t marketRequests = 0;
    std::size_t hosts = 0;  // hosts reached

    static StepBound Of(const std::vector<LoggedRequest>& requests);

    std::size_t RoundTrips() const { return memberRequests + marketRequests; }
    double Seconds(double roundTripMs, double pausesMs) const {
        return (static_cast<double>(RoundTrips()) * roundTripMs + pausesMs) / 1000.0;
    }

    // The requests after the first member-site request to `marker`, cut
    // into steps at each later one (the marker requests left out); the
    // requests after the last marker are not kept.
    static std::vector<std::vector<LoggedRequest>> Steps(const std::vector<LoggedRequest>& all,
                                                         const std::string& marker);
};

}  // namespace tovanu::bench
