// Dated notices about the most recent caller's events, appended to the two
// notice files, each followed by the delivery of the event's template.
#pragma once

#include "core/events.h"
#include "core/text_handle.h"
#include "notice/delivery.h"

namespace zephr {

// What ZEPHR.CFG says for the notices: the events to report, in the order
// of the notices of core/events.h (lines 7 to 10), and the board directory
// (line 6) with the user file and DISPLAY.
struct NoticeSettings {
    bool Notify[kNoticeEvents] = {};
    ShortText BbsDir;
};

// The caller's name as the notices show it: the bulletin's name without
// its last character (normally the blank that ends it).
ShortText NoticeName(const ShortText& callerName);

// Both notice files are open for appending. Reads the clock, then, unless
// report is false (the call was reported before), writes a block for each
// event of offLine the settings ask for and delivers its message; the user
// file is read through userFileRoom when that is the larger room.
void WriteNotices(const NoticeSettings& settings, const ShortText& callerName,
                  const ShortText& offLine, bool report, TextHandle& ansiNotice,
                  TextHandle& asciiNotice, RecordRoom userFileRoom = RecordRoom());

// The events the settings switch on, in the order of the blocks: their
// names in words ("dropped carrier") and the bases of their templates
// ("ZEPHRDRP"); returns how many, at most kNoticeEvents.
struct SwitchedOnEvent {
    const char* words;
    const char* templateBase;
};
int SwitchedOnEvents(const NoticeSettings& settings, SwitchedOnEvent (&events)[kNoticeEvents]);

// Two digits for the stamp: one digit gets a "0" in front.
ShortText TwoDigits(int value);

}  // namespace zephr
