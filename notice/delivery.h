// The template of an event, appended to the most recent caller's personal
// display files, named by the caller's record number in the user file.
#pragma once

#include <stdint.h>

#include "core/short_text.h"

namespace zephr {

inline constexpr int kUserRecordSize = 256;
inline constexpr int kUserNameArea = 31;

// Where the user file's records are read to: room lent by the run, whole
// records of it, when that is more than the module's own; the module's own
// otherwise, and when none is lent.
struct RecordRoom {
    uint8_t* Bytes = nullptr;
    int32_t Size = 0;
};

// What a scan of the user file found for a name.
struct UserRecords {
    int32_t matches = 0;  // records whose name area holds it: "User found!" once each
    ShortText number;     // the last of them, as decimal text; empty when none did
};

// Scans the user file for name, reading it through room.
[[nodiscard]] UserRecords FindUserNumber(const ShortText& bbsDir, const ShortText& name,
                                         RecordRoom room = RecordRoom());

// The lookups of one run: the user file is scanned for the first event, and
// its answer serves the later ones, which show the same status messages.
// A run never changes the user file, so every scan would give the same.
struct UserLookups {
    RecordRoom room;  // where the scan reads the records
    bool scanned = false;
    UserRecords found;
};

// For base ZEPHRDRP: ZEPHRDRP.ANS to DISPLAY\<n>.ANS, then ZEPHRDRP.BBS to
// DISPLAY\<n>.BBS, each after "@CLS@" and "@BREAKOFF@". Skipped for an
// empty name (before the user file is opened), and for a name that no
// record holds. Without lookups, the user file is scanned anew.
void DeliverPersonalDisplay(const ShortText& bbsDir, const ShortText& callerName, const char* base);
void DeliverPersonalDisplay(const ShortText& bbsDir, const ShortText& callerName, const char* base,
                            UserLookups& lookups);

}  // namespace zephr
