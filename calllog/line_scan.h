// What the lines of the callers log say: the events they report and which
// are logged-on, logged-off and separator lines. Every test is
// case-sensitive and looks anywhere in the line (its first 255 bytes).
//
// Three ways to the same answers, which the tests hold equal:
// - ScanLine and its companions test one line and one text at a time, as
//   the rules read;
// - BlockLines walks the lines of a buffer one by one, each with all its
//   texts found in one pass (the reader takes a long line this way);
// - FindTexts finds where the texts stand in a whole buffer, so that the
//   reader needs to visit only the lines that matter.
// The two block scans look for a telltale pair of bytes of each text first
// (MarkStretches, with processor-specific forms and their portable twin), and
// check the whole text only where a pair stands.
#pragma once

#include <stdint.h>

#include <bit>

#include "core/short_text.h"
#include "core/text_handle.h"

namespace zephr {

// The seven event flags, in the order of the suffix.
enum EventFlag : uint8_t {
    kNewUser = 1 << 0,         // "NEW US"
    kDownload = 1 << 1,        // "Download"
    kUpload = 1 << 2,          // "Upload"
    kCarrierLost = 1 << 3,     // "Loss of carrier"
    kMessageEntered = 1 << 4,  // "Entered message"
    kChat = 1 << 5,            // "Chat started"
    kBadPassword = 1 << 6,     // "Incorrect password"
};
using EventFlags = uint8_t;

struct LineFacts {
    EventFlags events;
    bool loggedOff;  // contains "logged off"
};

LineFacts ScanLine(const ShortText& line);
bool IsLoggedOnLine(const ShortText& line);  // contains "logged on"
bool IsSeparator(const ShortText& line);     // exactly 40 asterisks

// " NU1DL0UL0DR0ME0CH0PA0": a blank, then each code with its digit.
ShortText EventSuffix(EventFlags flags);
inline constexpr int kEventSuffixLength = 22;
// The same suffix as kEventSuffixLength bytes.
const uint8_t* EventSuffixBytes(EventFlags flags);

// Marks of a stretch of 64 bytes: bit i stands for byte i.
struct StretchMarks {
    uint64_t lineEnds;       // CR or byte 26
    uint64_t endMarks;       // byte 26
    uint64_t textStarts;     // the telltale pair of a looked-for text begins here
    uint64_t separatorEnds;  // an asterisk before a CR: a separator line may end here
};

// The forms of the marker: the portable one, and those of processors that
// have wider instructions. Each gives the same marks; the tests run them all.
enum class Marker : uint8_t { Portable, Sse2, Avx2 };
bool MarkerAvailable(Marker marker);
Marker BestMarker();

// Marks `stretches` stretches of 64 bytes from at, one StretchMarks each;
// reads at[0] to at[64 * stretches], as a pair may begin at the last byte.
void MarkStretches(const uint8_t* at, int32_t stretches, StretchMarks* marks, Marker marker);
// The same with the separators' ends among the textStarts (separatorEnds
// empty), for a reader that tells them by their asterisk: less work.
void MarkLineStretches(const uint8_t* at, int32_t stretches, StretchMarks* marks, Marker marker);

// A line of the log as ReadTextLine gives it: its first 255 bytes at most.
struct ScannedLine {
    const uint8_t* bytes;
    int32_t length;
    LineFacts facts;
    bool loggedOn;   // contains "logged on"
    bool separator;  // exactly 40 asterisks
    bool continues;  // the line goes on past the block; the reader passes over the rest
};

// Room a block needs for one whole line: 255 bytes, the CR and the byte
// after it (to see whether an LF belongs to the line end).
inline constexpr int32_t kWholeLineWindow = 257;

// The whole lines of one block of a log: bytes as PeekTextBytes gives them,
// last when the file ends after them. A line, its CR and one LF right after
// the CR make one step; a byte 26 ends the log.
class BlockLines {
  public:
    BlockLines(const uint8_t* bytes, int32_t count, bool last, Marker marker = BestMarker());

    // The next line; false when the block holds no further whole line. A
    // line that continues is the last one handed out.
    bool Next(ScannedLine& line);
    // Bytes taken by the lines handed out, their line ends included (the
    // passed-over rest of a continuing line excluded).
    int32_t Used() const { return used_; }
    // The log ended in this block: at a byte 26 or at the end of the file.
    bool LogEnded() const { return logEnded_; }

  private:
    bool LoadStretch();
    void NoteText(int32_t at);
    void Emit(ScannedLine& line, int32_t end, bool continues);

    const uint8_t* bytes_;
    int32_t count_;
    bool last_;
    Marker marker_;
    int32_t stretch_ = -64;  // start of the stretch whose marks are loaded
    uint64_t ends_ = 0, starts_ = 0;
    int32_t lineStart_ = 0;
    int32_t used_ = 0;
    bool stopped_ = false;
    bool logEnded_ = false;
    LineFacts facts_{0, false};
    bool loggedOn_ = false;
};

// A line that the reader of a block must visit: one that holds "logged
// off" or "logged on", or a separator line.
enum class LineKind : uint8_t { LoggedOff, LoggedOn, Separator };
struct LineFind {
    int32_t at;  // where the text stands; for a separator, its CR
    LineKind kind;
};

// Where the looked-for texts stand in one block of a log (bytes as
// PeekTextBytes gives them). Places count from the start of the block; each
// list is in order of place, and every text in it lies in one line.
struct BlockFinds {
    // No two of the looked-for texts can overlap, so a block holds at most
    // one event text per 6 bytes, one "logged o" per 9 and one separator per
    // 41; the lists hold that many and one more (the place of a candidate
    // that is no find).
    static constexpr int32_t kStretches = kTextBufferSize / 64 + 2;
    static constexpr int32_t kEvents = kTextBufferSize / 6 + 2;
    static constexpr int32_t kLines = kTextBufferSize / 9 + kTextBufferSize / 41 + 4;

    // The block's lines before region are whole and none is longer than 255
    // bytes; region is where a line begins, or where the log ends (logEnds:
    // at a byte 26 or the end of the file). When there is no such line
    // (lineByLine), the block begins with a long line or one that goes on
    // past it, for the reader to take by itself.
    int32_t region;
    bool logEnds;
    bool lineByLine;
    int32_t events, lines;
    int32_t eventAt[kEvents];
    EventFlags eventFlag[kEvents];
    LineFind line[kLines];
    StretchMarks marks[kStretches];  // lineEnds cut after the first 26
};

// Fills finds for the block (at most kTextBufferSize bytes); last when the
// file ends after it.
void FindTexts(const uint8_t* bytes, int32_t count, bool last, BlockFinds& finds,
               Marker marker = BestMarker());
// The last CR or 26 before `at`, or -1.
inline int32_t LastEndBefore(const BlockFinds& finds, int32_t at) {
    int32_t s = at >> 6;
    uint64_t marks = finds.marks[s].lineEnds & ((uint64_t{1} << (at & 63)) - 1);
    while (marks == 0) {
        if (s == 0) return -1;
        marks = finds.marks[--s].lineEnds;
    }
    return (s << 6) + 63 - std::countl_zero(marks);
}

// The line that holds `at` (before finds.region): where it starts, and
// where it ends (its CR or 26, or the region's end).
inline int32_t LineStartOf(const BlockFinds& finds, const uint8_t* bytes, int32_t at) {
    int32_t end = LastEndBefore(finds, at);
    if (end < 0) return 0;
    return end + 1 + (bytes[end] == 13 && bytes[end + 1] == 10 ? 1 : 0);
}

inline int32_t LineEndOf(const BlockFinds& finds, int32_t at) {
    int32_t s = at >> 6;
    uint64_t marks = finds.marks[s].lineEnds & (~uint64_t{0} << (at & 63));
    while (marks == 0) {
        if (((s + 1) << 6) >= finds.region) return finds.region;
        marks = finds.marks[++s].lineEnds;
    }
    int32_t end = (s << 6) + std::countr_zero(marks);
    return end < finds.region ? end : finds.region;
}

// A text of the log at a place the caller has checked to be inside the block.
template <int N>
inline bool TextAt(const uint8_t* at, const char (&text)[N]) {
#if __STDC_HOSTED__
    return __builtin_memcmp(at, text, N - 1) == 0;
#else
    for (int i = 0; i < N - 1; ++i)
        if (at[i] != static_cast<uint8_t>(text[i])) return false;
    return true;
#endif
}

// How a telltale pair's text is checked: up to kProbeSpan bytes, a word at
// a time, with no branch on which text it is (a branch there is a guess the
// processor often loses). Kind says what the text was found to be; each
// scan of the log has its own.
inline constexpr int32_t kProbeSpan = 24;

template <typename Kind>
struct Probe {
    uint8_t text[kProbeSpan];
    uint8_t mask[kProbeSpan];
    int32_t offset;  // the text begins this far before its pair
    int32_t length;
    EventFlags flag;
    Kind kind;
};

template <typename Kind>
constexpr Probe<Kind> MakeProbe(const char* text, int32_t offset, EventFlags flag, Kind kind) {
    Probe<Kind> probe{};
    int32_t n = 0;
    for (; text[n] != '\0'; ++n) {
        probe.text[n] = static_cast<uint8_t>(text[n]);
        probe.mask[n] = 0xFF;
    }
    probe.offset = offset;
    probe.length = n;
    probe.flag = flag;
    probe.kind = kind;
    return probe;
}

}  // namespace zephr
