// What one line of the callers log says: the events it reports and whether
// it is a logged-on or logged-off line. Every test is case-sensitive and
// looks anywhere in the line.
#pragma once

#include <stdint.h>

#include "core/short_text.h"

namespace zephr {

// The seven event flags, in the order of the suffix.
enum EventFlag : uint8_t {
    kNewUser = 1 << 0,         // "NEW US"
    kDownload = 1 << 1,        // "Download"
    kUpload = 1 << 2,          // "Upload"
    kCarrierLost = 1 << 3,     // "Loss of carrier"
    kMessageEntered = 1 << 4,  // "Entered message"
    kChat = 1 << 5,            // "Chat started"
    kBadPassword = 1 << 6,     // "Incorrect password"
};
using EventFlags = uint8_t;

struct LineFacts {
    EventFlags events;
    bool loggedOff;  // contains "logged off"
};

LineFacts ScanLine(const ShortText& line);
bool IsLoggedOnLine(const ShortText& line);  // contains "logged on"
bool IsSeparator(const ShortText& line);     // exactly 40 asterisks

// " NU1DL0UL0DR0ME0CH0PA0": a blank, then each code with its digit.
ShortText EventSuffix(EventFlags flags);

}  // namespace zephr
