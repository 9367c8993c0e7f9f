// Seconds since the epoch as the local calendar and clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace tovanu {

inline std::tm LocalTime(std::int64_t at) {
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

}  // namespace tovanu
