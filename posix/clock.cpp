// Time: the calendar clock and locale-independent formatting.
#include "posix/os.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace os {

namespace {
// Added to the system time by now() only; format_time shows the time it is given without it.
std::time_t ClockOffset = 0;

const std::array<const char*, 12> MonthShort = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<const char*, 12> MonthLong = {"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
// Indexed by tm_wday, which counts from Sunday as 0, so the order must stay.
const std::array<const char*, 7> DayShort = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const std::array<const char*, 7> DayLong = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
} // namespace

std::time_t now() {
    return std::time(nullptr) + ClockOffset;
}

void set_clock_offset(std::time_t seconds) {
    ClockOffset = seconds;
}

void sleep_ms(int milliseconds) {
    // 2500 ms becomes 2 s and 500000000 ns; nanosleep refuses a nanosecond part of a full second
    // or more.
    struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in wait, so the retry sleeps only the rest;
    // any other error ends the loop.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

std::string format_time(const char* format, std::time_t when) {
    std::tm tm{};
    // localtime_r need not read TZ by itself.
    tzset();
    localtime_r(&when, &tm);
    // Names are put in by hand so that the caller's locale never changes them.
    std::string expanded;
    for (const char* p = format; *p; ++p) {
        if (*p == '%' && p[1]) {
            switch (p[1]) {
            case 'b':
            case 'h':
                expanded += MonthShort[tm.tm_mon];
                ++p;
                continue;
            case 'B':
                expanded += MonthLong[tm.tm_mon];
                ++p;
                continue;
            case 'a':
                expanded += DayShort[tm.tm_wday];
                ++p;
                continue;
            case 'A':
                expanded += DayLong[tm.tm_wday];
                ++p;
                continue;
            // Both characters are taken together, so in "%%b" the second percent sign does not
            // start a month name: strftime gets "%%b" and prints "%b".
            default:
                expanded += p[0];
                expanded += p[1];
                ++p;
                continue;
            }
        }
        expanded += *p;
    }
    char buf[512];
    // A result that does not fit with its terminator gives 0, hence an empty string.
    size_t n = std::strftime(buf, sizeof buf, expanded.c_str(), &tm);
    return std::string(buf, n);
}

} // namespace os
