/*
 * Limits the open connections per peer address by counting seats under one mutex. Take() adds an
 * entry to connections_ and raises the peer's count in held_; the returned Seat reports waiting or
 * busy through Set() and removes the entry through Give() on destruction. A displaced connection
 * keeps its entry until then but no longer counts.
 */
#include "sim/PeerSeats.h"

#include <sys/socket.h>

namespace tovanu::sim {

PeerSeats::Seat::Seat(Seat&& other) noexcept : seats_(other.seats_), id_(other.id_) {
    // The moved-from seat must not give the id back, and Waiting() or Busy() may no longer be
    // called on it.
    other.seats_ = nullptr;
}

PeerSeats::Seat::~Seat() {
    if (seats_ != nullptr) seats_->Give(id_);
}

void PeerSeats::Seat::Waiting() {
    seats_->Set(id_, true);
}

void PeerSeats::Seat::Busy() {
    seats_->Set(id_, false);
}

PeerSeats::PeerSeats(std::size_t perPeer) : perPeer_(perPeer) {}

std::optional<PeerSeats::Seat> PeerSeats::Take(const std::string& peer, int socket) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    std::size_t& held = held_[peer];
    if (held >= perPeer_) {
        auto oldest = connections_.end();
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            const Connection& connection = it->second;
            if (connection.peer != peer || !connection.waiting || connection.displaced) continue;
            if (oldest == connections_.end() || connection.since < oldest->second.since) {
                oldest = it;
            }
        }
        if (oldest == connections_.end()) return std::nullopt;
        // Its thread sees the connection end and then gives the seat back;
        // the socket stays open until then.
        ::shutdown(oldest->second.socket, SHUT_RDWR);
        oldest->second.displaced = true;
        // The victim stops counting here, so the count stays at the limit: with 4 of 4 held, 4
        // becomes 3 and then 4 again.
        --held;
    }
    ++held;
    const std::uint64_t id = nextId_++;
    connections_.emplace(id, Connection{peer, socket, true, false, now});
    return Seat(this, id);
}

std::size_t PeerSeats::Taken() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(nextId_ - 1);
}

void PeerSeats::Set(std::uint64_t id, bool waiting) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    Connection& connection = connections_.at(id);
    // Repeated Waiting() calls keep the first time, so a connection that goes on waiting still
    // ages.
    if (waiting && !connection.waiting) connection.since = now;
    connection.waiting = waiting;
}

void PeerSeats::Give(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // Take() has already uncounted a displaced connection.
    if (!it->second.displaced) {
        const auto held = held_.find(it->second.peer);
        if (--held->second == 0) held_.erase(held);
    }
    connections_.erase(it);
}

}  // namespace tovanu::sim
