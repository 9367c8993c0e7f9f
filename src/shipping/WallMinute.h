// A minute on the wall clock (local, no zone): what the batch window's
// date and time pickers show.
#pragma once

namespace tovanu {

struct WallMinute {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;

    friend bool operator==(const WallMinute&, const WallMinute&) = default;
};

}  // namespace tovanu
