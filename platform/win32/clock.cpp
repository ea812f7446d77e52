#include "platform/clock.h"

#include <windows.h>

#include "platform/common/system_clock.h"
#include "platform/process.h"

namespace zephr::platform {

LocalTime SystemLocalTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{static_cast<int16_t>(now.wYear), static_cast<int16_t>(now.wMonth),
                     static_cast<int16_t>(now.wDay), static_cast<int16_t>(now.wHour),
                     static_cast<int16_t>(now.wMinute)};
}

int64_t SteadyMilliseconds() {
    return static_cast<int64_t>(GetTickCount64());
}

// Sleep is not cut short by Ctrl-C (the handler runs on a thread of its
// own), so a long pause goes in steps that look for a noted break.
void PauseMilliseconds(int milliseconds) {
    constexpr int kStep = 20;
    for (int left = milliseconds; left > 0 && !BreakPending(); left -= kStep)
        Sleep(static_cast<DWORD>(left < kStep ? left : kStep));
}

}  // namespace zephr::platform
