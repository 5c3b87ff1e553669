/*
 * Writes a broken-down time as one line of English text, taking day and month names from its own
 * tables instead of the C locale. StartTimeNow feeds it the clock's current local time.
 */
#include "control/StartupTime.h"

#include <cstdio>

namespace tavlo {

namespace {

// Ordered as tm_wday counts, from Sunday as 0.
constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// An index outside the table gives "?" instead of a read past its end.
const char* NameOr(const char* const* names, int count, int index) {
    return index >= 0 && index < count ? names[index] : "?";
}

}  // namespace

std::string FormatStartTime(const std::tm& time) {
    char buffer[96];
    // tm_year counts from 1900, so 126 prints as 2026.
    std::snprintf(buffer, sizeof buffer, "%02d:%02d %s, %s %02d, %d", time.tm_hour, time.tm_min,
                  NameOr(kDayNames, 7, time.tm_wday), NameOr(kMonthNames, 12, time.tm_mon),
                  time.tm_mday, time.tm_year + 1900);
    return buffer;
}

std::string StartTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FormatStartTime(local);
}

}  // namespace tavlo
