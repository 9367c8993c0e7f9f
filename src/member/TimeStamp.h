// The time stamp that signed member-site requests carry.
#pragma once

#include <chrono>
#include <string>

namespace tovanu {

// The seconds of Unix time followed by three millisecond digits. The short
// form is the first 10 characters of that (for any current date: the
// seconds themselves); the long form is all of it, padded on the right with
// "0" to at least 13 characters.
std::string MakeTimeStamp(bool shortForm = true);
std::string MakeTimeStamp(bool shortForm, std::chrono::system_clock::time_point now);

}  // namespace tovanu
