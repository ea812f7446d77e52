#include "bulletin/last_pairs.h"

#include "core/stop.h"

namespace zephr {

namespace {

// Whether the selection file still holds what the selection wrote, as far
// as it shows at the start of the 15th pair from the end: the size, and the
// line end right before it. If so, the reader is there.
bool SeekLastPairs(TextHandle& selection, int32_t selectedCount, const LastPairStarts& places) {
    int64_t size = 0;
    StopOnIoError(TextFileSize(selection, size));
    int64_t start = places.pairStart[(selectedCount - kBulletinRows) % kPlacedPairs];
    if (size != places.size || start < 2 || start > size) return false;
    StopOnIoError(SeekText(selection, start - 2));
    uint8_t cr = 0, lf = 0;
    StopOnIoError(ReadTextChar(selection, cr));
    StopOnIoError(ReadTextChar(selection, lf));
    return cr == kCr && lf == kLf;
}

}  // namespace

void SkipToLastPairs(TextHandle& selection, int32_t selectedCount, const LastPairStarts* places) {
    int64_t skipped = 2 * static_cast<int64_t>(selectedCount) - 2 * kBulletinRows;
    if (skipped <= 0) return;
    if (places != nullptr) {
        if (SeekLastPairs(selection, selectedCount, *places)) return;
        StopOnIoError(SeekText(selection, 0));  // not as written: every line is counted
    }
    StopOnIoError(SkipTextLines(selection, skipped));
}

}  // namespace zephr
