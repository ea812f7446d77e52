#include "calllog/scan/leftovers.h"

#include "core/bytes.h"
#include "core/names.h"
#include "core/stop.h"

namespace zephr {

namespace {

// The lines of a block from its start to the end mark in it, by the line
// path, which needs no read for them. A line of more than 255 bytes (its LF
// before it counted in) goes back to the scan, as every long line does,
// unless it is the first; true when the end mark is reached.
bool TakeLinesBeforeEndMark(Extraction& x, TextHandle& log, TextHandle& sessionFile,
                            const uint8_t* bytes, int32_t count) {
    int32_t lastEnd = -1;  // the CR of the line before
    for (int32_t at = 0;;) {
        int32_t end =
            static_cast<int32_t>(FindEitherByte(bytes + at, count - at, kCr, kEndMark) - bytes);
        bool longLine = end - lastEnd > kWholeLineWindow - 1;
        if (longLine && lastEnd >= 0) return false;
        if (end == at && bytes[end] == kEndMark) return true;
        TakeOneLine(x, log, sessionFile);
        if (bytes[end] == kEndMark) return true;
        if (longLine) return false;
        lastEnd = end;
        at = end + 1 + (bytes[end + 1] == kLf ? 1 : 0);  // the end mark comes after
    }
}

}  // namespace

bool TakeWhatTheBlockLeft(Extraction& x, TextHandle& log, TextHandle& sessionFile,
                          const uint8_t* bytes, int32_t count, bool last, BlockStop stop) {
    if (stop.endMark) return TakeLinesBeforeEndMark(x, log, sessionFile, bytes, count);
    // The rest of the log is in the buffer: the line path reads no more.
    if (last) {
        TakeLinesToTheEnd(x, log, sessionFile);
        return true;
    }
    // A line of more than 255 bytes begins the block.
    TakeOneLine(x, log, sessionFile);
    return false;
}

Block PeekBlock(TextHandle& log) {
    Block block{nullptr, 0, false};
    StopOnIoError(PeekTextBytes(log, kWholeLineWindow, block.bytes, block.count, block.last));
    return block;
}

bool PassBlock(Extraction& x, TextHandle& log, TextHandle& sessionFile, const Block& block,
               BlockStop stop) {
    if (stop.taken == 0)
        return TakeWhatTheBlockLeft(x, log, sessionFile, block.bytes, block.count, block.last,
                                    stop);
    ConsumeTextBytes(log, stop.taken);
    return false;
}

}  // namespace zephr
