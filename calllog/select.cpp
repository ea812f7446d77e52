#include "calllog/select.h"

#include <bit>
#include <type_traits>

#include "core/bytes.h"
#include "core/stop.h"

namespace zephr {

namespace {

// A pair whose lines are whole text lines: two of 255 bytes, each with CR LF.
// A smaller buffer takes the pairs that fit, and the others line by line.
constexpr int32_t kPairWindow = 2 * (ShortText::kCapacity + 2);

// The text of one buffer: its bytes up to the first 26.
struct BufferText {
    const uint8_t* bytes;
    int32_t end;

    void Take(const uint8_t* from, int32_t count) {
        bytes = from;
        end = count;
        if (const uint8_t* mark = FindByte(from, count, kEndMark))
            end = static_cast<int32_t>(mark - from);
    }
};

// The CRs of one buffer as marks, bit i of word s for byte 64 * s + i:
// where the processor has wide registers.
struct MarkedCrs : BufferText {
    uint64_t crs[kTextBufferSize / 64 + 2];

    void Mark(const uint8_t* from, int32_t count) {
        Take(from, count < kTextBufferSize ? count : kTextBufferSize);  // as many as crs holds
        int32_t whole = end / 64;
        MarkBytes(from, whole, kCr, crs);
        uint8_t tail[64] = {};
        CopyBytes(tail, from + whole * 64, end - whole * 64);
        MarkBytes(tail, 1, kCr, crs + whole);
        crs[whole] &= (uint64_t{1} << (end - whole * 64)) - 1;
    }

    // The first CR at or after `at`, or -1.
    int32_t NextCr(int32_t at) const {
        int32_t s = at >> 6;
        uint64_t marks = crs[s] & (~uint64_t{0} << (at & 63));
        while (marks == 0) {
            if (++s * 64 >= end) return -1;
            marks = crs[s];
        }
        return s * 64 + std::countr_zero(marks);
    }
};

// The same found one at a time by the string instructions, where those beat
// any mask (see kStringInstructions).
struct ScannedCrs : BufferText {
    void Mark(const uint8_t* from, int32_t count) { Take(from, count); }

    int32_t NextCr(int32_t at) const {
        const uint8_t* cr = FindByte(bytes + at, end - at, kCr);
        return cr ? static_cast<int32_t>(cr - bytes) : -1;
    }
};

struct BufferLines : std::conditional_t<kStringInstructions, ScannedCrs, MarkedCrs> {
    // The end of the line at `at` when it reads back exactly as it stands
    // (at most 255 bytes, then CR LF), else -1.
    int32_t PlainLineEnd(int32_t at) const {
        int32_t cr = at < end ? NextCr(at) : -1;
        if (cr < 0 || cr - at > ShortText::kCapacity || cr + 1 >= end || bytes[cr + 1] != kLf)
            return -1;
        return cr + 2;
    }
};

// Where the excluded name stands in a buffer, looked up once for many lines:
// the first place at or after the last asked-for start is kept.
struct NameFinder {
    const uint8_t* bytes;
    int32_t end;
    const ShortText& name;
    int32_t found = -1;  // a place of the name, or end when none is left

    // Whether the name lies whole within [start, stop).
    bool Within(int32_t start, int32_t stop) {
        if (name.Empty()) return false;  // an empty name excludes nobody
        if (found < start) {
            const uint8_t* at = FindBytes(bytes + start, end - start, name.Bytes(), name.Length());
            found = at ? static_cast<int32_t>(at - bytes) : end;
        }
        return found + name.Length() <= stop;
    }
};

BufferLines gLines;  // large for a stack

// A run of kept pairs as it stands in the session file, in one write.
FileStatus WriteRun(TextHandle& selectionFile, const uint8_t* bytes, int32_t start, int32_t end) {
    return WriteTextBytes(selectionFile, bytes + start, end - start);
}

// Pair k of the selection begins at `at`.
void NotePair(Selected& selected, int64_t at) {
    selected.places.pairStart[selected.count++ % kPlacedPairs] = at;
}

// The pairs at the front of the buffer whose lines read back as they stand
// are copied (or dropped) as they are, a run of kept pairs in one write.
// Returns the number of pairs passed; 0 when the next pair needs the
// line-by-line way (a long line, a lone CR, the end of the file).
int32_t CopyPlainPairs(TextHandle& sessionFile, TextHandle& selectionFile,
                       const ShortText& excludedName, Selected& selected) {
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    bool last = false;
    StopOnIoError(PeekTextBytes(sessionFile, kPairWindow, bytes, count, last));
    gLines.Mark(bytes, count);
    NameFinder names{bytes, gLines.end, excludedName};
    int32_t at = 0;
    int32_t kept = 0;  // start of the run of kept pairs not yet written
    int32_t pairs = 0;
    for (;;) {
        int32_t second = gLines.PlainLineEnd(at);
        int32_t next = second < 0 ? -1 : gLines.PlainLineEnd(second);
        if (next < 0) break;
        if (names.Within(at, second - 2)) {
            StopOnIoError(WriteRun(selectionFile, bytes, kept, at));
            selected.places.size += at - kept;
            kept = next;
        } else {
            NotePair(selected, selected.places.size + (at - kept));
        }
        ++pairs;
        at = next;
    }
    StopOnIoError(WriteRun(selectionFile, bytes, kept, at));
    selected.places.size += at - kept;
    ConsumeTextBytes(sessionFile, at);
    return pairs;
}

void CopyOnePair(TextHandle& sessionFile, TextHandle& selectionFile, const ShortText& excludedName,
                 Selected& selected) {
    ShortText first, second;
    StopOnIoError(ReadTextLine(sessionFile, first));
    StopOnIoError(ReadTextLine(sessionFile, second));
    if (IsExcluded(first, excludedName)) return;
    StopOnIoError(WriteTextLine(selectionFile, first));
    StopOnIoError(WriteTextLine(selectionFile, second));
    NotePair(selected, selected.places.size);
    selected.places.size += first.Length() + second.Length() + 4;
}

}  // namespace

bool IsExcluded(const ShortText& firstLine, const ShortText& excludedName) {
    return !excludedName.Empty() && TextPos(excludedName, firstLine) > 0;
}

int32_t SelectCallers(TextHandle& sessionFile, TextHandle& selectionFile,
                      const ShortText& excludedName, LastPairStarts* places) {
    Selected selected;
    ContinueSelection(sessionFile, selectionFile, excludedName, selected);
    if (places != nullptr) *places = selected.places;
    return selected.count;
}

void ContinueSelection(TextHandle& sessionFile, TextHandle& selectionFile,
                       const ShortText& excludedName, Selected& selected) {
    for (;;) {
        bool atEnd = false;
        StopOnIoError(TextEof(sessionFile, atEnd));
        if (atEnd) return;
        if (CopyPlainPairs(sessionFile, selectionFile, excludedName, selected) > 0) continue;
        CopyOnePair(sessionFile, selectionFile, excludedName, selected);
    }
}

}  // namespace zephr
