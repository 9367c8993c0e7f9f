/*
 * Answers the strip's questions from a schedule it does not own, read afresh on each call. The one
 * thing it remembers is whether a round was running when it last looked.
 */
#include "shipping/AutoShippingStrip.h"

namespace tovanu {

void AutoShippingStrip::Attach(const ConsignmentSchedule* schedule) {
    schedule_ = schedule;
    roundShown_ = schedule != nullptr && schedule->RoundRunning();
}

bool AutoShippingStrip::StatusShown() const {
    return schedule_ != nullptr && (schedule_->On() || schedule_->Paused());
}

bool AutoShippingStrip::LoginShown(bool canRenewLogin) const {
    return canRenewLogin && schedule_ != nullptr && schedule_->Paused();
}

std::string AutoShippingStrip::StatusText() const {
    return schedule_ != nullptr ? schedule_->StatusText() : std::string();
}

std::optional<std::string> AutoShippingStrip::EndedRoundMessage() {
    if (schedule_ == nullptr) return std::nullopt;
    const bool running = schedule_->RoundRunning();
    const bool ended = roundShown_ && !running;
    // Stored before either return, so a round's end is reported once; a round that starts and ends
    // between two calls goes unnoticed.
    roundShown_ = running;
    if (!ended) return std::nullopt;
    return schedule_->RoundMessage();
}

}  // namespace tovanu
