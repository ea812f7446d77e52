// The line scan: the callers log's walk where the block scan's 64-bit marks
// cost more than they save, on the 16-bit processor of the DOS build
// (kStringInstructions in core/bytes.h). Its result is the block scan's and
// the rules' (calllog/rules.h), byte for byte; the differential tests of
// the scan run it beside them.
//
// The walk: the log a buffer at a time (PeekTextBytes), a line at a time
// in it. One loop passes over a line's first 255 bytes to the first byte a
// table of 256 entries marks: the line's CR, a byte 26, or the first byte
// of a searched text's telltale pair (calllog/searched_texts.h) with the
// pair's second byte after it, where the text is checked whole. On DOS the
// loop is four instructions a byte and its tables live in the code
// segment. The rest of a longer line is passed over with repne scasb; a
// separator line outside a search is compared whole and not walked. A line
// that does not end in the block, and the lines before a byte 26, go as in
// the block scan (leftovers.h).
#pragma once

#include <stdint.h>

#include "calllog/rules.h"
#include "core/text_handle.h"

namespace zephr {

// The calls of the log, as ExtractSessions gives them; the text buffer
// holds kWholeLineWindow bytes at least.
void ScanByLines(Extraction& x, TextHandle& log, TextHandle& sessionFile);

}  // namespace zephr
