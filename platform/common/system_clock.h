// Each platform's own clock, behind ReadLocalTime (local_time.cpp), which
// asks for a pinned one first.
#pragma once

#include "platform/clock.h"

namespace zephr::platform {

LocalTime SystemLocalTime();

}  // namespace zephr::platform
