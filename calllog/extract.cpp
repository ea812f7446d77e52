#include "calllog/extract.h"

#include "calllog/rules.h"
#include "calllog/scan/block_scan.h"

namespace zephr {

int32_t ExtractSessions(TextHandle& log, TextHandle& sessionFile) {
    return ExtractSessions(log, sessionFile, BestMarker());
}

int32_t ExtractSessions(TextHandle& log, TextHandle& sessionFile, Marker marker) {
    if (kTextBufferSize >= kWholeLineWindow) return ScanInBlocks(log, sessionFile, marker);
    return ExtractSessionsLineByLine(log, sessionFile);
}

int32_t ExtractSessionsLineByLine(TextHandle& log, TextHandle& sessionFile) {
    Extraction x;
    TakeLinesToTheEnd(x, log, sessionFile);
    return x.calls;
}

}  // namespace zephr
