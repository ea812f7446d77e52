#include "platform/clock.h"

#include <windows.h>

#include "platform/pinned_clock.h"

namespace zephr::platform {

LocalTime ReadLocalTime() {
    LocalTime pinned;
    if (PinnedClock(&pinned)) return pinned;
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{static_cast<int16_t>(now.wYear), static_cast<int16_t>(now.wMonth),
                     static_cast<int16_t>(now.wDay), static_cast<int16_t>(now.wHour),
                     static_cast<int16_t>(now.wMinute)};
}

}  // namespace zephr::platform
