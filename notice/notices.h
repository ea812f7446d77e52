// Dated notices about the most recent caller's events, appended to the two
// notice files, each followed by the delivery of the event's template.
#pragma once

#include "app/config.h"
#include "bulletin/writer.h"
#include "core/text_handle.h"

namespace zephr {

// Shortens last.name by its last character, then opens both notice files
// (appending or creating) and leaves them open for the run to close. With
// report false (the call was reported before) no block and no message goes out.
void WriteNotices(const Config& config, LastCaller& last, bool report, TextHandle& ansiNotice,
                  TextHandle& asciiNotice);

// Two digits for the stamp: one digit gets a "0" in front.
ShortText TwoDigits(int value);

}  // namespace zephr
