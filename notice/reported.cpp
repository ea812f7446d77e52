#include "notice/reported.h"

#include "core/stop.h"
#include "core/text_handle.h"

namespace zephr {

namespace {

TextHandle gReported;

}  // namespace

bool ReportedBefore(const LastCaller& last) {
    bool exists = false;
    StopOnIoError(FileExists(kReportedName, exists));
    if (!exists) return false;
    BindFile(gReported, kReportedName);
    StopOnIoError(OpenTextRead(gReported));
    ShortText onLine, offLine;
    StopOnIoError(ReadTextLine(gReported, onLine));
    StopOnIoError(ReadTextLine(gReported, offLine));
    StopOnIoError(CloseText(gReported));
    return onLine == last.onLine && offLine == last.offLine;
}

void KeepReported(const LastCaller& last) {
    BindFile(gReported, kReportedName);
    StopOnIoError(CreateText(gReported));
    StopOnIoError(WriteTextLine(gReported, last.onLine));
    StopOnIoError(WriteTextLine(gReported, last.offLine));
    StopOnIoError(CloseText(gReported));
}

}  // namespace zephr
