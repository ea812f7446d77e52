#include "calllog/extract.h"

#include "app/console.h"
#include "calllog/line_scan.h"
#include "core/stop.h"

namespace zephr {

namespace {

bool AtEnd(TextHandle& f) {
    bool atEnd = false;
    StopOnIoError(TextEof(f, atEnd));
    return atEnd;
}

// After a separator: reads on to the next line holding "logged on"; false
// when the log ends first.
bool SearchLoggedOn(TextHandle& log, ShortText& line) {
    while (!IsLoggedOnLine(line)) {
        if (AtEnd(log)) return false;
        StopOnIoError(ReadTextLine(log, line));
    }
    return true;
}

}  // namespace

void ExtractSessions(TextHandle& log, TextHandle& sessionFile) {
    EventFlags flags = 0;
    bool pairClosed = true;
    StatusLine("Reading Callers log");
    ShortText line;
    while (!AtEnd(log)) {
        StopOnIoError(ReadTextLine(log, line));
        LineFacts facts = ScanLine(line);
        flags |= facts.events;
        if (facts.loggedOff) {
            // A logged-off line with no logged-on line before it would put
            // every later pair out of step; it is passed over.
            if (!pairClosed) StopOnIoError(WriteTextLine(sessionFile, line + EventSuffix(flags)));
            pairClosed = true;
            flags = 0;
        }
        if (IsSeparator(line)) {
            if (!SearchLoggedOn(log, line)) break;
            if (pairClosed) StopOnIoError(WriteTextLine(sessionFile, line));
            pairClosed = false;
        }
    }
    StopOnIoError(CloseText(log));
    StopOnIoError(CloseText(sessionFile));
}

}  // namespace zephr
