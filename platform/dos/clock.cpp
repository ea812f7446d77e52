#include "platform/clock.h"

#include "platform/dos/machine.h"
#include "platform/pinned_clock.h"

namespace zephr::platform {

namespace {

// int 21h 2Ah: year in cx, month in dh, day in dl.
dos::Registers Date() {
    dos::Registers r;
    r.ax = 0x2A00;
    (void)dos::Dos(r);
    return r;
}

}  // namespace

LocalTime ReadLocalTime() {
    LocalTime pinned;
    if (PinnedClock(&pinned)) return pinned;
    dos::Registers date = Date();
    dos::Registers time;
    // The date is read again after the time: at midnight both come from the new day.
    for (;;) {
        time = dos::Registers{};
        time.ax = 0x2C00;  // hour in ch, minute in cl
        (void)dos::Dos(time);
        dos::Registers again = Date();
        if (again.cx == date.cx && again.dx == date.dx) break;
        date = again;
    }
    return LocalTime{static_cast<int16_t>(date.cx), static_cast<int16_t>(date.dx >> 8),
                     static_cast<int16_t>(date.dx & 0xFF), static_cast<int16_t>(time.cx >> 8),
                     static_cast<int16_t>(time.cx & 0xFF)};
}

}  // namespace zephr::platform
