// How long a request may take to arrive and how many connections the
// simulator's servers give one peer, so that slow peers cannot starve the
// others.
#pragma once

#include <chrono>
#include <cstddef>

namespace tovanu::sim {

struct ConnectionLimits {
    // From the connection's start (for HTTPS its TLS handshake included),
    // or from the first byte of a later request on it, until the whole
    // request with its body has been read; a request that takes longer is
    // cut off: its connection is closed without a reply.
    std::chrono::milliseconds requestDeadline{10000};
    // Connections one remote address may hold at a time. A newcomer beyond
    // that takes the place of the address's connection that has waited
    // longest for its request (that one is closed); when every one of them is
    // being answered, the newcomer is closed instead.
    std::size_t connectionsPerPeer = 32;
    // Threads per server, each serving one connection; kept above
    // connectionsPerPeer so that one peer never holds them all.
    std::size_t workers = 96;
};

}  // namespace tovanu::sim
