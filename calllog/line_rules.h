// What one line of the callers log says, as the rules read it: every test
// is case-sensitive and looks anywhere in the line's first 255 bytes, but
// for the separator, which is the whole line.
#pragma once

#include <stdint.h>

#include "calllog/searched_texts.h"
#include "core/short_text.h"

namespace zephr {

struct LineFacts {
    EventFlags events;
    bool loggedOn;
    bool loggedOff;
    bool separator;
};

LineFacts ScanLine(const ShortText& line);

// The suffix of a logged-off line as kEventSuffixLength bytes.
const uint8_t* EventSuffixBytes(EventFlags flags);

}  // namespace zephr
