// What a scan of the log a buffer at a time leaves to the line path of the
// rules (calllog/rules.h): the lines at a block's start that it cannot take
// whole, the lines before a byte 26, and the end of the log. Both scans of
// this folder, the block scan and the line scan, stop at the start of a
// line and hand over here.
#pragma once

#include <stdint.h>

#include "calllog/rules.h"
#include "core/text_handle.h"

namespace zephr {

// Room a block needs for one whole line: 255 bytes, the CR and the byte
// after it (to see whether an LF belongs to the line end).
inline constexpr int32_t kWholeLineWindow = kLineLimit + 2;

// Where a scan of a block stopped.
struct BlockStop {
    int32_t taken;  // the bytes of the whole lines taken: where a line begins
    bool endMark;   // a byte 26 stands in the line at taken, or soon after it
};

// What the scan left at a block's start (nothing taken), by the line path;
// true when the walk is over: the end mark or the end reached. last: the
// block holds the rest of the log.
bool TakeWhatTheBlockLeft(Extraction& x, TextHandle& log, TextHandle& sessionFile,
                          const uint8_t* bytes, int32_t count, bool last, BlockStop stop);

// The walk of both scans, a buffer of the log at a time: the next block
// (at least a whole line's window of bytes unless the log ends), then,
// after the scan's own path took its whole lines, those taken consumed, or
// what it left at the block's start taken by the line path; true when the
// log is over.
struct Block {
    const uint8_t* bytes;
    int32_t count;
    bool last;  // the block holds the rest of the log
};
Block PeekBlock(TextHandle& log);
bool PassBlock(Extraction& x, TextHandle& log, TextHandle& sessionFile, const Block& block,
               BlockStop stop);

}  // namespace zephr
