// The template of an event, appended to the most recent caller's personal
// display files, named by the caller's record number in the user file.
#pragma once

#include <stdint.h>

#include "core/short_text.h"

namespace zephr {

inline constexpr int kUserRecordSize = 256;
inline constexpr int kUserNameArea = 31;

// The number of the last user record found in this run, as decimal text;
// empty until a lookup matches, and kept when a later one does not.
extern ShortText UserNumberText;

// The user file is read through `bytes` from now on, whole records of
// them, when that is more than the module's own room: for a run that has a
// large buffer idle by the time the notices are written.
void ReadUserFileThrough(uint8_t* bytes, int32_t size);

// Scans the user file for name: the last record whose name area holds it
// sets UserNumberText. True when a record of this scan matched; matches,
// when given, learns how many did.
[[nodiscard]] bool FindUserNumber(const ShortText& bbsDir, const ShortText& name,
                                  int32_t* matches = nullptr);

// The lookups of one run: the user file is scanned for the first event, and
// its answer serves the later ones, which show the same status messages.
// A run never changes the user file, so every scan would give the same.
struct UserLookups {
    bool scanned = false;
    int32_t matches = 0;  // records that held the name: "User found!" once each
};

// For base ZEPHRDRP: ZEPHRDRP.ANS to DISPLAY\<n>.ANS, then ZEPHRDRP.BBS to
// DISPLAY\<n>.BBS, each after "@CLS@" and "@BREAKOFF@". Skipped for an
// empty name (before the user file is opened), and for a name that no
// record holds. Without lookups, the user file is scanned anew.
void DeliverPersonalDisplay(const ShortText& bbsDir, const ShortText& callerName, const char* base);
void DeliverPersonalDisplay(const ShortText& bbsDir, const ShortText& callerName, const char* base,
                            UserLookups& lookups);

}  // namespace zephr
