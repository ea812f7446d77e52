// ReadLocalTime (clock.h) for every platform: a clock pinned for tests
// first, else the system's own (system_clock.h).
#include "platform/clock.h"
#include "platform/common/system_clock.h"
#include "platform/process.h"

namespace zephr::platform {

namespace {

// Reads digits up to a byte that is not one; false when there are none.
bool Number(const char*& at, int16_t* value) {
    if (*at < '0' || *at > '9') return false;
    int number = 0;
    while (*at >= '0' && *at <= '9' && number < 10000) number = number * 10 + (*at++ - '0');
    *value = static_cast<int16_t>(number);
    return true;
}

// Passes over the byte c; false when another stands there.
bool Expect(const char*& at, char c) {
    if (*at != c) return false;
    ++at;
    return true;
}

// Tests pin the clock with ZEPHR_TEST_CLOCK="YYYY-MM-DD HH:MM"; false
// when it is not set or does not read so.
bool PinnedClock(LocalTime* time) {
    const char* at = TestSetting("ZEPHR_TEST_CLOCK");
    if (at == nullptr) return false;
    LocalTime t{};
    bool ok = Number(at, &t.year) && Expect(at, '-') && Number(at, &t.month) && Expect(at, '-') &&
              Number(at, &t.day) && Expect(at, ' ') && Number(at, &t.hour) && Expect(at, ':') &&
              Number(at, &t.minute);
    if (ok) *time = t;
    return ok;
}

}  // namespace

LocalTime ReadLocalTime() {
    LocalTime pinned;
    return PinnedClock(&pinned) ? pinned : SystemLocalTime();
}

}  // namespace zephr::platform
