// For the platforms that take DOS names as they stand (DOS itself and
// Windows): the program's name as the NUL-terminated string their calls take.
#pragma once

#include <stdint.h>

#include "platform/limits.h"

namespace zephr::platform {

struct DosName {
    char text[kDosNameBufferSize];
};

// A byte 0 ends the name, as it does for DOS; what does not fit is cut.
DosName MakeDosName(const uint8_t* name, int length);

}  // namespace zephr::platform
