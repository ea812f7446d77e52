/*
 * Keeps the last reported call as two lines of text and compares a new pair with them. Both
 * functions bind the one shared handle anew and close it once done, so the next use can bind it
 * again.
 */
#include "notice/reported.h"

#include "core/stop.h"
#include "core/text_handle.h"

namespace zephr {

namespace {

// A work file of the run: never read or written through a link.
TextHandle gReported;

}  // namespace

bool ReportedBefore(const ShortText& onLine, const ShortText& offLine) {
    bool exists = false;
    StopOnIoError(FileExists(kReportedName, exists, platform::Links::None));
    // No file means that no pair was kept, so the call counts as new.
    if (!exists) return false;
    BindFile(gReported, kReportedName, platform::Links::None);
    StopOnIoError(OpenTextRead(gReported));
    ShortText keptOn, keptOff;
    StopOnIoError(ReadTextLine(gReported, keptOn));
    StopOnIoError(ReadTextLine(gReported, keptOff));
    StopOnIoError(CloseText(gReported));
    return keptOn == onLine && keptOff == offLine;
}

void KeepReported(const ShortText& onLine, const ShortText& offLine) {
    BindFile(gReported, kReportedName, platform::Links::None);
    StopOnIoError(CreateText(gReported));
    StopOnIoError(WriteTextLine(gReported, onLine));
    StopOnIoError(WriteTextLine(gReported, offLine));
    StopOnIoError(CloseText(gReported));
}

}  // namespace zephr
