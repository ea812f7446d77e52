#include "calllog/scan/block_scan.h"

#include <bit>

#include "calllog/rules.h"
#include "calllog/scan/leftovers.h"
#include "calllog/scan/marks.h"
#include "calllog/scan/probes.h"
#include "core/bytes.h"
#include "core/names.h"

namespace zephr {

namespace {

// Stretches marked at a time: as many as the buffer holds, at most 64, so
// that the bytes checked are still at hand.
constexpr int32_t kMarkedStretches =
    kTextBufferSize / kStretch < 64 ? kTextBufferSize / kStretch : 64;
StretchMarks gMarks[kMarkedStretches > 0 ? kMarkedStretches : 1];

// The line the block path is in, and what it will do at its end.
struct OpenLine {
    int32_t start = 0;
    LineEffect effect = LineEffect::None;
};

// Whether the probe's text stands at `start` and counts for the line: whole
// within the block and within the line's first 255 bytes. (It cannot begin
// before the line: no text holds a line end.)
inline bool ProbeTextCounts(const Probe& probe, const OpenLine& line, const uint8_t* bytes,
                            int32_t count, int32_t start) {
    bool hit = false;
    if (start >= 0 && start + kProbeSpan <= count)
        hit = SpanMatches(probe, bytes + start);
    else  // near an edge of the block: byte by byte, inside it
        hit = start >= 0 && start + probe.length <= count && TextMatches(probe, bytes + start);
    return hit & (start + probe.length <= line.start + kLineLimit);
}

// A telltale pair at `at`, outside a search.
inline void NoteOutside(Extraction& x, OpenLine& line, const uint8_t* bytes, int32_t count,
                        int32_t at) {
    const Probe& probe = kOutsideSearch.probe[kOutsideSearch.of[bytes[at]]];
    int32_t start = at - probe.offset;
    if (probe.kind == ProbeKind::Separator) {  // the whole line, its CR right after
        if (line.effect == LineEffect::None && start == line.start && SeparatorAt(bytes + start))
            line.effect = LineEffect::Separator;
        return;
    }
    bool hit = ProbeTextCounts(probe, line, bytes, count, start);
    x.flags |= hit ? probe.flag : 0;
    bool off = hit & (probe.kind == ProbeKind::LoggedOff) & (line.effect == LineEffect::None);
    line.effect = off ? LineEffect::LoggedOff : line.effect;
}

// The same within a search: only a logged-on line ends it.
inline void NoteWithin(OpenLine& line, const uint8_t* bytes, int32_t count, int32_t at) {
    const Probe& probe = kWithinSearch.probe[kWithinSearch.of[bytes[at]]];
    if (probe.kind != ProbeKind::LoggedOn || line.effect != LineEffect::None) return;
    if (ProbeTextCounts(probe, line, bytes, count, at - probe.offset))
        line.effect = LineEffect::LoggedOn;
}

// The line ends of a stretch in `crs` (bits from base on): the first ends
// the open line, the last begins the line after; those between end lines
// that hold no text the extraction looks for.
inline void PassLineEnds(Extraction& x, TextHandle& sessionFile, const uint8_t* bytes,
                         OpenLine& line, uint64_t crs, int32_t base) {
    if (crs == 0) return;
    if (line.effect != LineEffect::None) {
        int32_t length = base + std::countr_zero(crs) - line.start;
        EndLine(x, sessionFile, line.effect, bytes + line.start,
                length < kLineLimit ? length : kLineLimit);
        line.effect = LineEffect::None;
    }
    int32_t last = base + 63 - std::countl_zero(crs);
    line.start = last + 1 + (bytes[last + 1] == kLf ? 1 : 0);
}

BlockStop TakeLinesOfBlock(Extraction& x, TextHandle& sessionFile, const uint8_t* bytes,
                           int32_t count, Marker marker) {
    // Whole stretches whose marks need no byte past the block (a pair may
    // begin at a stretch's last byte), and a byte after each line end.
    const int32_t stretches = count > kStretch ? (count - 1) / kStretch : 0;
    OpenLine line;
    for (int32_t group = 0; group < stretches; group += kMarkedStretches) {
        int32_t marked =
            stretches - group < kMarkedStretches ? stretches - group : kMarkedStretches;
        MarkStretches(bytes + group * kStretch, marked, gMarks, marker);
        for (int32_t s = 0; s < marked; ++s) {
            const StretchMarks& m = gMarks[s];
            if (m.endMarks != 0) return {line.start, true};
            const int32_t base = (group + s) * kStretch;
            uint64_t ends = m.lineEnds;
            for (uint64_t starts = m.textStarts; starts != 0; starts &= starts - 1) {
                int bit = std::countr_zero(starts);
                // The line ends before the pair first (a pair never begins on a CR).
                uint64_t before = ends & ((uint64_t{1} << bit) - 1);
                PassLineEnds(x, sessionFile, bytes, line, before, base);
                ends ^= before;
                if (x.searching)
                    NoteWithin(line, bytes, count, base + bit);
                else
                    NoteOutside(x, line, bytes, count, base + bit);
            }
            PassLineEnds(x, sessionFile, bytes, line, ends, base);
        }
    }
    return {line.start, false};
}

}  // namespace

// One walk: each block's whole lines by the block path, and what it leaves
// at a block's start by the line path, until the log ends.
void ScanInBlocks(Extraction& x, TextHandle& log, TextHandle& sessionFile, Marker marker) {
    for (;;) {
        const Block block = PeekBlock(log);
        const BlockStop stop = TakeLinesOfBlock(x, sessionFile, block.bytes, block.count, marker);
        if (PassBlock(x, log, sessionFile, block, stop)) return;
    }
}

}  // namespace zephr
