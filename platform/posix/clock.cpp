#include "platform/clock.h"

#include <time.h>

#include "platform/common/system_clock.h"

namespace zephr::platform {

LocalTime SystemLocalTime() {
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    return LocalTime{static_cast<int16_t>(local.tm_year + 1900),
                     static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(local.tm_mday),
                     static_cast<int16_t>(local.tm_hour), static_cast<int16_t>(local.tm_min)};
}

int64_t SteadyMilliseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A signal ends the sleep early; the caller looks for a break and goes on.
void PauseMilliseconds(int milliseconds) {
    timespec wait = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

}  // namespace zephr::platform
