// Tests pin the clock with ZEPHR_TEST_CLOCK="YYYY-MM-DD HH:MM"; every
// platform's clock asks here first.
#pragma once

#include "platform/clock.h"

namespace zephr::platform {

bool PinnedClock(LocalTime* time);

}  // namespace zephr::platform
