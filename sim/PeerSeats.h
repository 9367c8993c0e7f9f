// The connections each remote address holds on one server, at most a set
// number per address. A connection is either waiting for (the rest of) a
// request or being answered. A newcomer from an address at its limit takes
// the seat of that address's connection that has waited longest, which is
// shut down; if all of them are being answered, the newcomer gets no seat.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tovanu::sim {

class PeerSeats {
public:
    // Held by a connection while it is open; gives the seat back when
    // destroyed, which must happen before the connection's socket is closed.
    class Seat {
    public:
        Seat(Seat&& other) noexcept;
        Seat& operator=(Seat&&) = delete;
        Seat(const Seat&) = delete;
        ~Seat();

        // The connection waits for a request (or for the rest of it) from now on.
        void Waiting();
        // Its request has arrived and is being answered.
        void Busy();

    private:
        friend class PeerSeats;
        Seat(PeerSeats* seats, std::uint64_t id) : seats_(seats), id_(id) {}
        PeerSeats* seats_;
        std::uint64_t id_;
    };

    explicit PeerSeats(std::size_t perPeer);
    PeerSeats(const PeerSeats&) = delete;
    PeerSeats& operator=(const PeerSeats&) = delete;

    // A seat for connection `socket` from address `peer`, waiting from now;
    // nullopt when the address holds its limit and none of those waits.
    std::optional<Seat> Take(const std::string& peer, int socket);
    // Seats given out so far, one per connection taken up, whether it still
    // holds its seat or not.
    std::size_t Taken() const;

private:
    struct Connection {
        std::string peer;
        int socket = -1;
        bool waiting = true;
        bool displaced = false;
        std::chrono::steady_clock::time_point since;
    };
    void Set(std::uint64_t id, bool waiting);
    void Give(std::uint64_t id);

    const std::size_t perPeer_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Connection> connections_;
    std::map<std::string, std::size_t> held_;
    std::uint64_t nextId_ = 1;
};

}  // namespace tovanu::sim
