// The template of an event, appended to the most recent caller's personal
// display files, named by the caller's record number in the user file.
#pragma once

#include <stdint.h>

#include "app/config.h"
#include "core/short_text.h"

namespace zephr {

inline constexpr int kUserRecordSize = 256;
inline constexpr int kUserNameArea = 31;

// The number of the last user record found in this run, as decimal text;
// empty until a lookup matches, and kept when a later one does not.
extern ShortText UserNumberText;

// Scans the user file for name: the last record whose name area holds it
// sets UserNumberText. True when a record of this scan matched.
[[nodiscard]] bool FindUserNumber(const Config& config, const ShortText& name);

// For base ZEPHRDRP: ZEPHRDRP.ANS to DISPLAY\<n>.ANS, then ZEPHRDRP.BBS to
// DISPLAY\<n>.BBS, each after "@CLS@" and "@BREAKOFF@". Skipped for an
// empty name (before the user file is opened), and for a name that no
// record holds.
void DeliverPersonalDisplay(const Config& config, const ShortText& callerName, const char* base);

}  // namespace zephr
