#include "shipping/OrderTimeRange.h"

#include <chrono>
#include <cstdint>

#include "member/MemberApi.h"
#include "member/OrderQuery.h"

namespace tovanu {

namespace {

constexpr std::int64_t kMinutesPerDay = 24 * 60;

// Minutes since 1970-01-01 00:00 on the wall clock.
std::int64_t MinutesOf(const WallMinute& at) {
    using namespace std::chrono;
    const sys_days day{year{at.year} / month{static_cast<unsigned>(at.month)} /
                       std::chrono::day{static_cast<unsigned>(at.day)}};
    return day.time_since_epoch().count() * kMinutesPerDay + at.hour * 60 + at.minute;
}

WallMinute WallMinuteOf(std::int64_t minutes) {
    using namespace std::chrono;
    std::int64_t days = minutes / kMinutesPerDay;
    std::int64_t inDay = minutes % kMinutesPerDay;
    if (inDay < 0) {
        inDay += kMinutesPerDay;
        --days;
    }
    const year_month_day date{sys_days{std::chrono::days{days}}};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(inDay / 60),
            static_cast<int>(inDay % 60)};
}

}  // namespace

WallMinute OrderTimeRange::RuleStart(const WallMinute& start, const WallMinute& end) {
    const std::int64_t from = MinutesOf(start);
    const std::int64_t to = MinutesOf(end);
    if (from >= to) return WallMinuteOf(to - 60);
    if (to - from > 30 * kMinutesPerDay) return WallMinuteOf(to - 30 * kMinutesPerDay);
    return WallMinuteOf(from);
}

std::string OrderTimeRange::InstantText(const WallMinute& instant) {
    return OrderQueryInstant(instant.year, instant.month, instant.day, instant.hour,
                             instant.minute);
}

std::string OrderTimeRange::QueryText(const std::string& orderNumber, const WallMinute& start,
                                      const WallMinute& end) {
    return "searchKey=" + MemberApi::EncodeParam(orderNumber) +
           "&time_str=" + MemberApi::EncodeParam(InstantText(start)) +
           "&time_end=" + MemberApi::EncodeParam(InstantText(end)) + "&type=tb";
}

const std::string& OrderTimeRange::LatestQuery() {
    static const std::string query = "end=1&type=tb";
    return query;
}

}  // namespace tovanu
