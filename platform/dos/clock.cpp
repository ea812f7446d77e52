#include "platform/clock.h"

#include "platform/common/system_clock.h"
#include "platform/dos/machine.h"
#include "platform/process.h"

namespace zephr::platform {

namespace {

// int 21h 2Ah: year in cx, month in dh, day in dl.
dos::Registers Date() {
    dos::Registers r;
    r.ax = 0x2A00;
    (void)dos::Dos(r);
    return r;
}

// The BIOS counts timer ticks since midnight at 0040:006Ch, 1193182 / 65536
// (about 18.2) a second, and starts again from 0 after a whole day.
constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kTicksField = 0x6C;
constexpr uint32_t kTicksPerDay = 0x1800B0;
// Milliseconds per tick, 65536000 / 1193182, in 16 fraction bits.
constexpr uint64_t kTickMilliseconds = 3599591;

uint32_t gLastTicks = 0;
uint32_t gDays = 0;  // midnights passed since the first reading

// The timer interrupt may change the count between its two words: read
// until the high word stands still around the low one.
uint32_t BiosTicks() {
    for (;;) {
        uint16_t high = dos::PeekWord(kBiosData, kTicksField + 2);
        uint16_t low = dos::PeekWord(kBiosData, kTicksField);
        if (dos::PeekWord(kBiosData, kTicksField + 2) == high)
            return static_cast<uint32_t>(high) << 16 | low;
    }
}

}  // namespace

LocalTime SystemLocalTime() {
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

// The count going back means a midnight passed. The flag the BIOS sets
// for it belongs to DOS, which clears it when it reads the date; the
// program looks at the clock far more often than once a day.
int64_t SteadyMilliseconds() {
    uint32_t ticks = BiosTicks();
    if (ticks < gLastTicks) ++gDays;
    gLastTicks = ticks;
    uint64_t total = static_cast<uint64_t>(gDays) * kTicksPerDay + ticks;
    return static_cast<int64_t>(total * kTickMilliseconds >> 16);
}

// A wait on the tick count, as int 15h 86h is not in every BIOS; hlt
// sleeps until the next interrupt, the timer's at the latest.
void PauseMilliseconds(int milliseconds) {
    const int64_t until = SteadyMilliseconds() + milliseconds;
    while (SteadyMilliseconds() < until && !BreakPending()) asm volatile("hlt");
}

}  // namespace zephr::platform
