// The least wall time one step of the road needs at a given round trip,
// from the requests the simulator recorded for it: the client sends one
// request at a time (but the import's order detail pages, four at once), so
// each costs at least a round trip (connecting and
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
    // Order detail pages among the market requests: the import fetches
    // those `detailWidth` at a time.
    std::size_t detailRequests = 0;
    std::size_t detailWidth = 1;

    static StepBound Of(const std::vector<LoggedRequest>& requests);

    // Every request a round trip, but the detail pages `detailWidth` to one.
    double RoundTrips() const {
        return static_cast<double>(memberRequests + marketRequests - detailRequests) +
               static_cast<double>(detailRequests) / static_cast<double>(detailWidth);
    }
    double Seconds(double roundTripMs, double pausesMs) const {
        return (RoundTrips() * roundTripMs + pausesMs) / 1000.0;
    }

    // The requests after the first member-site request to `marker`, cut
    // into steps at each later one (the marker requests left out); the
    // requests after the last marker are not kept.
    static std::vector<std::vector<LoggedRequest>> Steps(const std::vector<LoggedRequest>& all,
                                                         const std::string& marker);
};

}  // namespace tovanu::bench
