/*
 * Turns a time range into the form fields of an order query, with both ends written as local time
 * to the minute.
 */
#include "member/OrderQuery.h"

#include <cstdio>

#include "data/LocalTime.h"
#include "member/MemberApi.h"

namespace tovanu {

namespace {

std::string LocalInstant(std::int64_t at) {
    // tm counts years from 1900 and months from 0, so 121 and 3 give 2021 and 4; seconds are
    // dropped.
    const std::tm t = LocalTime(at);
    return OrderQueryInstant(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

}  // namespace

std::string OrderQueryInstant(int year, int month, int day, int hour, int minute) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%d-%d %d:%d:00", year, month, day, hour, minute);
    return text;
}

std::string OrderQueryFields(std::int64_t from, std::int64_t to) {
    return "searchKey=&time_str=" + MemberApi::EncodeParam(LocalInstant(from)) +
           "&time_end=" + MemberApi::EncodeParam(LocalInstant(to)) + "&type=tb";
}

}  // namespace tovanu
