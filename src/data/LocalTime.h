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

// Local midnight of the day of `at`.
inline std::int64_t LocalDayStart(std::int64_t at) {
    std::tm local = LocalTime(at);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace tovanu
