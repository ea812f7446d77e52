// The block scan: the speed of the callers log's walk, apart from its rules.
//
// It must give the result of the rules in calllog/rules.h byte for byte,
// the session file that the line path (ExtractSessionsLineByLine) writes.
// tests/calllog/scan_differential_test.cpp holds the two together: the
// block path with every marker and the line path against a plain model of
// the rules, on logs built to be awkward (texts cut at block ends, byte 26,
// lines around 255 bytes and longer than a buffer); the fuzz target of the
// log (tests/fuzz/calllog_fuzz.cpp) compares them too.
//
// The walk: the log a buffer at a time (PeekTextBytes). The marks of 64
// bytes at a time (marks.h, with its processor-specific forms) tell where
// lines end and where the telltale pair of a searched text stands; a probe
// (probes.h) checks the text there. Every line end and every pair of the
// block are visited in order of place, nothing listed for a second look. As
// a line's effect waits for its end, the walk can stop at the start of any
// line and leave it whole to the line path of the rules: it does at the
// stretch of an end mark, at the block's last stretch (whose following bytes
// it cannot see), and at a line of more than 255 bytes at a block's start.
#pragma once

#include <stdint.h>

#include "calllog/rules.h"
#include "calllog/scan/leftovers.h"
#include "calllog/scan/marks.h"
#include "core/text_handle.h"

namespace zephr {

// The calls of the log, as ExtractSessions gives them; the text buffer
// holds kWholeLineWindow bytes at least, the marker is available.
void ScanInBlocks(Extraction& x, TextHandle& log, TextHandle& sessionFile, Marker marker);

}  // namespace zephr
