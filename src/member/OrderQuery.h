// The fields of the member site's order query (QueryOrders) for the gift
// orders placed in a time range.
#pragma once

#include <cstdint>
#include <string>

namespace tovanu {

// An instant as the query takes it, without leading zeros: "2021-4-25 9:5:00".
std::string OrderQueryInstant(int year, int month, int day, int hour, int minute);
// "searchKey=&time_str=…&time_end=…&type=tb" for [from, to], seconds since
// the epoch read as local time.
std::string OrderQueryFields(std::int64_t from, std::int64_t to);

}  // namespace tovanu
