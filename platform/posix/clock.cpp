#include "platform/clock.h"

#include <stdio.h>
#include <time.h>

#include "platform/process.h"

namespace zephr::platform {

LocalTime ReadLocalTime() {
    // Tests pin the clock with ZEPHR_TEST_CLOCK="YYYY-MM-DD HH:MM".
    if (const char* pinned = TestSetting("ZEPHR_TEST_CLOCK")) {
        int year, month, day, hour, minute;
        if (sscanf(pinned, "%d-%d-%d %d:%d", &year, &month, &day, &hour, &minute) == 5)
            return LocalTime{static_cast<int16_t>(year), static_cast<int16_t>(month),
                             static_cast<int16_t>(day), static_cast<int16_t>(hour),
                             static_cast<int16_t>(minute)};
    }
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    return LocalTime{static_cast<int16_t>(local.tm_year + 1900), static_cast<int16_t>(local.tm_mon + 1),
                     static_cast<int16_t>(local.tm_mday), static_cast<int16_t>(local.tm_hour),
                     static_cast<int16_t>(local.tm_min)};
}

}  // namespace zephr::platform
