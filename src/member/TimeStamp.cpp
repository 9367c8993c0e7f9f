#include "member/TimeStamp.h"

#include <cstdio>

namespace tovanu {

std::string MakeTimeStamp(bool shortForm) {
    return MakeTimeStamp(shortForm, std::chrono::system_clock::now());
}

std::string MakeTimeStamp(bool shortForm, std::chrono::system_clock::time_point now) {
    // Unix time: a count from 1970-01-01 08:00 local time would equal it only
    // on machines set to UTC+8, and the site checks the time against its own.
    const auto sinceEpoch = now.time_since_epoch();
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    long long seconds = milliseconds / 1000;
    long long millis = milliseconds % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03lld", millis);
    std::string stamp = std::to_string(seconds) + digits;
    const std::size_t width = shortForm ? 10 : 13;
    if (shortForm && stamp.size() > width) stamp.resize(width);
    if (stamp.size() < width) stamp.append(width - stamp.size(), '0');
    return stamp;
}

}  // namespace tovanu
