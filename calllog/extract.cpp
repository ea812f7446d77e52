/*
 * Chooses between three readers of the log by buffer capacity and kStringInstructions; progress
 * travels in an Extraction, fresh for a whole log, the caller's own when going on.
 */
#include "calllog/extract.h"

#include "calllog/rules.h"
#include "calllog/scan/block_scan.h"
#include "calllog/scan/line_scan.h"
#include "core/bytes.h"

namespace zephr {

int32_t ExtractSessions(TextHandle& log, TextHandle& sessionFile) {
    Extraction x;
    ContinueExtraction(x, log, sessionFile);
    return x.calls;
}

void ContinueExtraction(Extraction& x, TextHandle& log, TextHandle& sessionFile) {
    // Tested first, so neither scan below is entered with a buffer under kWholeLineWindow.
    if (log.capacity < kWholeLineWindow) return TakeLinesToTheEnd(x, log, sessionFile);
    if (kStringInstructions) return ScanByLines(x, log, sessionFile);
    ScanInBlocks(x, log, sessionFile, BestMarker());
}

int32_t ExtractSessions(TextHandle& log, TextHandle& sessionFile, Marker marker) {
    Extraction x;
    // Below this capacity the marker goes unused, so comparing markers takes a larger buffer.
    if (log.capacity >= kWholeLineWindow)
        ScanInBlocks(x, log, sessionFile, marker);
    else
        TakeLinesToTheEnd(x, log, sessionFile);
    return x.calls;
}

int32_t ExtractSessionsLineByLine(TextHandle& log, TextHandle& sessionFile) {
    Extraction x;
    TakeLinesToTheEnd(x, log, sessionFile);
    return x.calls;
}

}  // namespace zephr
