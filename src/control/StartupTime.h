#pragma once

#include <ctime>
#include <string>

namespace tavlo {

// `time` as "%H:%M %A, %B %d, %Y" with English day and month names, whatever the user's locale
// (for example "18:20 Monday, December 14, 2026"), so that the stored start time reads the
// same on every machine.
std::string FormatStartTime(const std::tm& time);

// The local time now, formatted as above.
std::string StartTimeNow();

}  // namespace tavlo
