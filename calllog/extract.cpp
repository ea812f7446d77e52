/*
 * Chooses how the log is scanned: line by line when its buffer is smaller than kWholeLineWindow,
 * otherwise by ScanByLines or ScanInBlocks, depending on kStringInstructions.
 */
#include "calllog/extract.h"

#include "calllog/rules.h"
#include "calllog/scan/block_scan.h"
#include "calllog/scan/line_scan.h"
#include "core/bytes.h"

namespace zephr {

int32_t ExtractSessions(TextHandle& log, TextHandle& sessionFile) {
    if (log.capacity < kWholeLineWindow) return ExtractSessionsLineByLine(log, sessionFile);
    if (kStringInstructions) return ScanByLines(log, sessionFile);
    return ScanInBlocks(log, sessionFile, BestMarker());
}

// kStringInstructions is not asked here, so the block scan can be reached wherever the marker is
// available; with a small buffer marker has no effect.
int32_t ExtractSessions(TextHandle& log, TextHandle& sessionFile, Marker marker) {
    if (log.capacity >= kWholeLineWindow) return ScanInBlocks(log, sessionFile, marker);
    return ExtractSessionsLineByLine(log, sessionFile);
}

int32_t ExtractSessionsLineByLine(TextHandle& log, TextHandle& sessionFile) {
    Extraction x;
    TakeLinesToTheEnd(x, log, sessionFile);
    return x.calls;
}

}  // namespace zephr
