#include "notice/reported.h"

#include "core/stop.h"
#include "core/text_handle.h"

namespace zephr {

namespace {

TextHandle gReported;

}  // namespace

bool ReportedBefore(const ShortText& onLine, const ShortText& offLine) {
    bool exists = false;
    StopOnIoError(FileExists(kReportedName, exists));
    if (!exists) return false;
    BindFile(gReported, kReportedName);
    StopOnIoError(OpenTextRead(gReported));
    ShortText keptOn, keptOff;
    StopOnIoError(ReadTextLine(gReported, keptOn));
    StopOnIoError(ReadTextLine(gReported, keptOff));
    StopOnIoError(CloseText(gReported));
    return keptOn == onLine && keptOff == offLine;
}

void KeepReported(const ShortText& onLine, const ShortText& offLine) {
    BindFile(gReported, kReportedName);
    StopOnIoError(CreateText(gReported));
    StopOnIoError(WriteTextLine(gReported, onLine));
    StopOnIoError(WriteTextLine(gReported, offLine));
    StopOnIoError(CloseText(gReported));
}

}  // namespace zephr
