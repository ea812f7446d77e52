#include "platform/clock.h"

#include <time.h>

#include "platform/pinned_clock.h"

namespace zephr::platform {

LocalTime ReadLocalTime() {
    LocalTime pinned;
    if (PinnedClock(&pinned)) return pinned;
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    return LocalTime{static_cast<int16_t>(local.tm_year + 1900), static_cast<int16_t>(local.tm_mon + 1),
                     static_cast<int16_t>(local.tm_mday), static_cast<int16_t>(local.tm_hour),
                     static_cast<int16_t>(local.tm_min)};
}

}  // namespace zephr::platform
