// The local date and time, read once per run.
#pragma once

#include <stdint.h>

namespace zephr::platform {

struct LocalTime {
    int16_t year;    // for example 1995
    int16_t month;   // 1-12
    int16_t day;     // 1-31
    int16_t hour;    // 0-23
    int16_t minute;  // 0-59
};

LocalTime ReadLocalTime();

// A clock that only goes forward, in milliseconds from an arbitrary start;
// for waits, not for dates.
int64_t SteadyMilliseconds();
// Sleeps about this long; a user break may cut it short.
void PauseMilliseconds(int milliseconds);

}  // namespace zephr::platform
