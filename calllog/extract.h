// The callers log, read once from start to end, becomes the session file:
// for every call its logged-on line and its logged-off line with the suffix
// of the events seen since the previous logged-off line.
#pragma once

#include "calllog/rules.h"
#include "calllog/scan/marks.h"
#include "core/text_handle.h"

namespace zephr {

// log is open for reading at its start, sessionFile open for writing and
// empty; both are left open, the log read to its end. Scans the log a
// buffer at a time when the text buffer can hold a whole line (a line at a
// time in it where the processor has no wide registers). Returns the calls
// found: the pairs written.
int32_t ExtractSessions(TextHandle& log, TextHandle& sessionFile);
// The same from where an earlier extraction stood (x) with the log at a
// line's start, to the log's end as it stands for the reader; x then stands
// at that end, and can go on from there once the log reads further.
void ContinueExtraction(Extraction& x, TextHandle& log, TextHandle& sessionFile);
// The same with the given marker, which must be available: the tests hold
// every marker to the same result.
int32_t ExtractSessions(TextHandle& log, TextHandle& sessionFile, Marker marker);
// The same result, one ReadTextLine at a time: the twin of the block scan.
int32_t ExtractSessionsLineByLine(TextHandle& log, TextHandle& sessionFile);

}  // namespace zephr
