#include "platform/pinned_clock.h"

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

bool Expect(const char*& at, char c) { return *at == c ? (++at, true) : false; }

}  // namespace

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

}  // namespace zephr::platform
