#include "calllog/scan/line_scan.h"

#include <stddef.h>

#include "calllog/rules.h"
#include "calllog/scan/leftovers.h"
#include "calllog/searched_texts.h"
#include "core/bytes.h"
#include "core/names.h"

#if defined(ZEPHR_X86_16)
// The tables only the loop reads go in the code segment, read through CS:
// the data segment has no room to spare.
#define ZEPHR_CODE_TABLE __attribute__((section(".text.line_scan_tables")))
#else
#define ZEPHR_CODE_TABLE
#endif

namespace zephr {

namespace {

// What a byte is to the loop: nothing, a line's end, a byte 26, or the first
// byte of the pair of the text in row code - 1 of kSearchedTexts.
constexpr uint8_t kNoStop = 0;
constexpr uint8_t kLineEndStop = 0xFF;
constexpr uint8_t kEndMarkStop = 0xFE;
static_assert(kSearchedTextCount < kEndMarkStop, "a code for every row");

struct StopTable {
    uint8_t of[256];
    uint8_t second[256];  // by code: the second byte of the text's pair
    bool distinct;        // no two texts looked for in the same lines share a first byte
};

// The texts that count outside a search or within one; the separator, a
// whole line, is compared whole before a line is walked (SeparatorLineAt).
constexpr StopTable MakeStopTable(bool withinSearch) {
    StopTable table{};
    table.distinct = true;
    table.of[kCr] = kLineEndStop;
    table.of[kEndMark] = kEndMarkStop;
    for (int row = 0; row < kSearchedTextCount; ++row) {
        const SearchedText& searched = kSearchedTexts[row];
        if (searched.kind == TextKind::Separator || WithinSearch(searched.kind) != withinSearch)
            continue;
        uint8_t& of = table.of[PairFirst(searched)];
        if (of != kNoStop) table.distinct = false;
        of = static_cast<uint8_t>(row + 1);
        table.second[of] = PairSecond(searched);
    }
    return table;
}

ZEPHR_CODE_TABLE constexpr StopTable kOutsideSearchStops = MakeStopTable(false);
ZEPHR_CODE_TABLE constexpr StopTable kWithinSearchStops = MakeStopTable(true);
static_assert(offsetof(StopTable, second) == 256, "the loop finds the second bytes 256 on");
static_assert(kOutsideSearchStops.distinct && kWithinSearchStops.distinct,
              "texts looked for in the same lines need pairs that begin with distinct bytes");

// What the check of a text at its pair needs of its row.
struct TextProbe {
    const char* text;
    int16_t pairAt;
    int16_t length;
    uint8_t second;
    EventFlags flag;
    LineEffect effect;  // what the text does to its line's end
};

struct TextProbes {
    TextProbe row[kSearchedTextCount];
};

constexpr LineEffect EffectOf(TextKind kind) {
    switch (kind) {
        case TextKind::LoggedOn:
            return LineEffect::LoggedOn;
        case TextKind::LoggedOff:
            return LineEffect::LoggedOff;
        case TextKind::Event:
        case TextKind::Separator:
            break;
    }
    return LineEffect::None;
}

constexpr TextProbes MakeTextProbes() {
    TextProbes probes{};
    for (int row = 0; row < kSearchedTextCount; ++row) {
        const SearchedText& searched = kSearchedTexts[row];
        probes.row[row] = {
            searched.text,        searched.pairAt,  static_cast<int16_t>(TextLength(searched.text)),
            PairSecond(searched), EventFlagOf(row), EffectOf(searched.kind)};
    }
    return probes;
}

constexpr TextProbes kTextProbes = MakeTextProbes();

struct Stop {
    int32_t at;
    uint8_t code;
};

// The first byte in [at, limit) the table marks, or limit and kNoStop. A
// pair's first byte counts when the second follows it, or when the limit
// comes first (the caller then looks further).
inline Stop NextStop(const uint8_t* bytes, int32_t at, int32_t limit, const StopTable& table) {
#if defined(ZEPHR_X86_16)
    if (at >= limit) return {limit, kNoStop};
    const uint8_t* from = bytes + at;
    int32_t left = limit - at;
    uint8_t code;
    // ah keeps a pair's code while al takes its second byte from the table
    // 256 bytes on (bh + 1).
    asm("1:\n\t"
        "lodsb\n\t"
        "xlat %%cs:(%%bx)\n\t"
        "testb %%al, %%al\n\t"
        "loopz 1b\n\t"
        "jz 2f\n\t"
        "cmpb %[lineEnd], %%al\n\t"
        "jae 2f\n\t"
        "jcxz 2f\n\t"
        "movb %%al, %%ah\n\t"
        "incb %%bh\n\t"
        "xlat %%cs:(%%bx)\n\t"
        "decb %%bh\n\t"
        "cmpb (%%si), %%al\n\t"
        "movb %%ah, %%al\n\t"
        "jne 1b\n"
        "2:"
        : "+S"(from), "+c"(left), "=a"(code)
        : "b"(table.of), [lineEnd] "i"(kEndMarkStop)
        : "memory", "cc");
    return {code == kNoStop ? limit : static_cast<int32_t>(from - bytes) - 1, code};
#else
    for (; at < limit; ++at) {
        const uint8_t code = table.of[bytes[at]];
        if (code == kNoStop) continue;
        if (code >= kEndMarkStop || at + 1 == limit || bytes[at + 1] == table.second[code])
            return {at, code};
    }
    return {limit, kNoStop};
#endif
}

// The end of a line longer than 255 bytes, from `at` on: its CR, a byte 26,
// or kNoStop when the block ends first.
inline Stop EndFurtherOn(const uint8_t* bytes, int32_t at, int32_t count) {
    const uint8_t* end = FindEitherByte(bytes + at, count - at, kCr, kEndMark);
    if (end == nullptr) return {count, kNoStop};
    return {static_cast<int32_t>(end - bytes), *end == kCr ? kLineEndStop : kEndMarkStop};
}

// Whether the probe's text stands around its pair at `pair`, within the
// line's first 255 bytes (from `start`) and within the block. (It cannot
// begin before the line: no text holds a line end.)
inline bool TextAt(const TextProbe& probe, const uint8_t* bytes, int32_t count, int32_t start,
                   int32_t pair) {
    const int32_t from = pair - probe.pairAt;
    const int32_t end = from + probe.length;
    return from >= start && end <= start + kLineLimit && end <= count &&
           bytes[pair + 1] == probe.second &&
           SameBytes(bytes + from, reinterpret_cast<const uint8_t*>(probe.text), probe.length);
}

enum class Outcome : uint8_t { Whole, Open, EndMark };

// What the walk found in one line.
struct WalkedLine {
    Outcome outcome;
    int32_t cr;  // where a whole line ends
    LineEffect effect;
    EventFlags events;
};

WalkedLine WalkLine(bool searching, const uint8_t* bytes, int32_t count, int32_t start) {
    const StopTable& stops = searching ? kWithinSearchStops : kOutsideSearchStops;
    const int32_t textEnd = count - start > kLineLimit ? start + kLineLimit : count;
    WalkedLine line{Outcome::Whole, 0, LineEffect::None, 0};
    for (int32_t at = start;;) {
        Stop stop = NextStop(bytes, at, textEnd, stops);
        if (stop.code == kNoStop) stop = EndFurtherOn(bytes, textEnd, count);
        if (stop.code == kNoStop) return {Outcome::Open, 0, LineEffect::None, 0};
        if (stop.code == kEndMarkStop) return {Outcome::EndMark, 0, LineEffect::None, 0};
        if (stop.code == kLineEndStop) {
            line.cr = stop.at;
            return line;
        }
        const TextProbe& probe = kTextProbes.row[stop.code - 1];
        if (TextAt(probe, bytes, count, start, stop.at)) {
            line.events |= probe.flag;
            if (line.effect == LineEffect::None) line.effect = probe.effect;
        }
        at = stop.at + 1;
    }
}

// Outside a search, a line that is the separator, compared whole: no other
// text can stand in it, so the walk passes over it at once.
inline bool SeparatorLineAt(const uint8_t* bytes, int32_t count, int32_t start) {
    return count - start > kSeparatorLength && bytes[start] == kSeparatorText[0] &&
           bytes[start + kSeparatorLength] == kCr &&
           SameBytes(bytes + start, reinterpret_cast<const uint8_t*>(kSeparatorText),
                     kSeparatorLength);
}

// The whole lines of a block, from its start: they end in it, with the byte
// after the CR in it too unless the log ends there.
BlockStop TakeLinesOfBlock(Extraction& x, TextHandle& sessionFile, const uint8_t* bytes,
                           int32_t count, bool last) {
    for (int32_t start = 0; start < count;) {
        WalkedLine line{Outcome::Whole, start + kSeparatorLength, LineEffect::Separator, 0};
        if (x.searching || !SeparatorLineAt(bytes, count, start))
            line = WalkLine(x.searching, bytes, count, start);
        if (line.outcome == Outcome::EndMark) return {start, true};
        if (line.outcome == Outcome::Open || (line.cr + 1 == count && !last)) return {start, false};
        if (!x.searching) x.flags |= line.events;
        const int32_t length = line.cr - start;
        EndLine(x, sessionFile, line.effect, bytes + start,
                length < kLineLimit ? length : kLineLimit);
        start = line.cr + 1 + (line.cr + 1 < count && bytes[line.cr + 1] == kLf ? 1 : 0);
    }
    return {count, false};
}

}  // namespace

void ScanByLines(Extraction& x, TextHandle& log, TextHandle& sessionFile) {
    for (;;) {
        const Block block = PeekBlock(log);
        const BlockStop stop =
            TakeLinesOfBlock(x, sessionFile, block.bytes, block.count, block.last);
        if (PassBlock(x, log, sessionFile, block, stop)) return;
    }
}

}  // namespace zephr
