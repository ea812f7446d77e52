// The template of an event, appended to the most recent caller's personal
// display files, named by the caller's record number in the user file.
#pragma once

#include <stdint.h>

#include "app/config.h"
#include "core/short_text.h"

namespace zephr {

inline constexpr int kUserRecordSize = 256;
inline constexpr int kUserNameArea = 31;

// Scans the user file for name; the last record whose name area holds it
// gives the number. Returns false, and leaves userNumber unchanged, when no
// record matches.
bool FindUserNumber(const Config& config, const ShortText& name, ShortText& userNumber);

// For base ZEPHRDRP: ZEPHRDRP.ANS to DISPLAY\<n>.ANS, then ZEPHRDRP.BBS to
// DISPLAY\<n>.BBS, each after "@CLS@" and "@BREAKOFF@". Skipped for an
// empty name, and for a name that no record holds.
void DeliverPersonalDisplay(const Config& config, const ShortText& callerName, const char* base);

}  // namespace zephr
