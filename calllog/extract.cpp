#include "calllog/extract.h"

#include "calllog/line_scan.h"
#include "core/bytes.h"
#include "core/stop.h"

namespace zephr {

namespace {

constexpr uint8_t kLineEnd[2] = {13, 10};

// What the extraction knows between two lines.
struct Extraction {
    EventFlags flags = 0;
    bool pairClosed = true;  // the next logged-on line starts a new pair
    bool searching = false;  // after a separator, until a logged-on line
};

// The hot writes test their status here first, so that a success costs no call.
void Check(IoStatus status, CallSite site = CallSite::Here()) {
    if (status.Failed()) StopOnIoError(status, site);
}

// length bytes of a line, then CR LF, in one write.
void WriteLine(TextHandle& f, const uint8_t* bytes, int32_t length) {
    if (length + 2 > kTextBufferSize) {  // a small buffer takes the line in pieces
        Check(WriteTextLine(f, ShortText::FromBytes(bytes, length)));
        return;
    }
    uint8_t* out = nullptr;
    Check(ReserveTextBytes(f, length + 2, out));
    CopyBytes(out, bytes, length);
    out[length] = kLineEnd[0];
    out[length + 1] = kLineEnd[1];
    Check(CommitTextBytes(f, length + 2));
}

// The logged-off line with its suffix, cut at 255 characters.
void WriteLoggedOff(TextHandle& f, const uint8_t* bytes, int32_t length, EventFlags flags) {
    int32_t room = ShortText::kCapacity - length;
    int32_t kept = room < kEventSuffixLength ? room : kEventSuffixLength;
    if (length + kept + 2 > kTextBufferSize) {  // a small buffer takes the line in pieces
        ShortText line = ShortText::FromBytes(bytes, length);
        Check(WriteTextLine(f, line.AppendBytes(EventSuffixBytes(flags), kept)));
        return;
    }
    uint8_t* out = nullptr;
    Check(ReserveTextBytes(f, length + kept + 2, out));
    CopyBytes(out, bytes, length);
    if (kept == kEventSuffixLength)  // the usual case, as one fixed copy
        CopyBytes(out + length, EventSuffixBytes(flags), kEventSuffixLength);
    else
        CopyBytes(out + length, EventSuffixBytes(flags), kept);
    out[length + kept] = kLineEnd[0];
    out[length + kept + 1] = kLineEnd[1];
    Check(CommitTextBytes(f, length + kept + 2));
}

void TakeLine(Extraction& x, TextHandle& sessionFile, const ScannedLine& line) {
    if (x.searching) {
        // The lines up to the logged-on line get no other test.
        if (!line.loggedOn) return;
        if (x.pairClosed) WriteLine(sessionFile, line.bytes, line.length);
        x.pairClosed = false;
        x.searching = false;
        return;
    }
    x.flags |= line.facts.events;
    if (line.facts.loggedOff) {
        // A logged-off line with no logged-on line before it would put
        // every later pair out of step; it is passed over.
        if (!x.pairClosed) WriteLoggedOff(sessionFile, line.bytes, line.length, x.flags);
        x.pairClosed = true;
        x.flags = 0;
    }
    if (line.separator) x.searching = true;
}

bool AtEnd(TextHandle& f) {
    bool atEnd = false;
    StopOnIoError(TextEof(f, atEnd));
    return atEnd;
}

void ScanLineByLine(TextHandle& log, TextHandle& sessionFile) {
    Extraction x;
    ShortText text;
    while (!AtEnd(log)) {
        StopOnIoError(ReadTextLine(log, text));
        ScannedLine line{text.Bytes(),         text.Length(),     ScanLine(text),
                         IsLoggedOnLine(text), IsSeparator(text), false};
        TakeLine(x, sessionFile, line);
    }
}

// The lines of one block as the finds tell them: only logged-off lines,
// separators and the logged-on lines after them need a visit; the events
// of the lines in between are gathered by place.
void TakeFinds(Extraction& x, TextHandle& sessionFile, const BlockFinds& finds,
               const uint8_t* bytes) {
    int32_t event = 0;
    int32_t taken = 0;  // finds before this place lie in lines already taken
    for (int32_t i = 0; i < finds.lines && finds.line[i].at < finds.region; ++i) {
        const LineFind& line = finds.line[i];
        if (line.at < taken) continue;
        if (x.searching) {
            // The lines up to the logged-on line get no other test.
            if (line.kind != LineKind::LoggedOn) continue;
            int32_t start = LineStartOf(finds, bytes, line.at);
            int32_t end = LineEndOf(finds, line.at);
            while (event < finds.events && finds.eventAt[event] < end) ++event;
            if (x.pairClosed) WriteLine(sessionFile, bytes + start, end - start);
            x.pairClosed = false;
            x.searching = false;
            taken = end;
        } else if (line.kind == LineKind::LoggedOff) {
            int32_t start = LineStartOf(finds, bytes, line.at);
            int32_t end = LineEndOf(finds, line.at);
            while (event < finds.events && finds.eventAt[event] < end)
                x.flags |= finds.eventFlag[event++];
            // A logged-off line with no logged-on line before it would put
            // every later pair out of step; it is passed over.
            if (!x.pairClosed) WriteLoggedOff(sessionFile, bytes + start, end - start, x.flags);
            x.pairClosed = true;
            x.flags = 0;
            taken = end;
        } else if (line.kind == LineKind::Separator) {
            while (event < finds.events && finds.eventAt[event] < line.at)
                x.flags |= finds.eventFlag[event++];
            x.searching = true;
            taken = line.at;
        }
        // A logged-on line outside a search is an ordinary line.
    }
    if (x.searching) return;  // the search goes on in the next block; its lines get no event test
    while (event < finds.events && finds.eventAt[event] < finds.region)
        x.flags |= finds.eventFlag[event++];
}

// A long line at the front of the buffer, by itself; when it goes on past
// the buffer, the rest after its first 255 bytes is passed over.
bool TakeLongLine(Extraction& x, TextHandle& log, TextHandle& sessionFile, const uint8_t* bytes,
                  int32_t count, bool last) {
    BlockLines lines(bytes, count, last);
    ScannedLine line{};
    bool passOverRest = false;
    if (lines.Next(line)) {
        TakeLine(x, sessionFile, line);
        passOverRest = line.continues;
    }
    ConsumeTextBytes(log, lines.Used());
    if (lines.LogEnded()) return false;
    if (passOverRest) StopOnIoError(SkipTextLine(log));
    return true;
}

// Room for the finds of one buffer: too big for the stack of a small system.
BlockFinds gFinds;

// ---- The fast way through a block ------------------------------------------
//
// Every line end and every telltale pair of the block in order of place, the
// extraction's state kept as it goes, with nothing listed for a second look.
// What a line decides (a logged-on or logged-off line written, a search
// begun) takes effect at its line end, so that the way can stop at the start
// of any line and leave it, whole, to the other ways: it stops at the line of
// an end mark and at the block's last lines, whose ends it cannot see.

constexpr int32_t kStretch = 64;
// Stretches marked at a time: as many as the buffer holds, at most 64.
constexpr int32_t kMarkedStretches = kTextBufferSize / kStretch < 64 ? kTextBufferSize / kStretch : 64;
StretchMarks gMarks[kMarkedStretches > 0 ? kMarkedStretches : 1];

// The line the fast way is in, and what it will do at its end.
enum class LineEffect : uint8_t { None, LoggedOn, LoggedOff, Separator };

struct FastLine {
    int32_t start = 0;
    LineEffect effect = LineEffect::None;
};

// Whether a text of `length` bytes from `start` counts for the line: whole
// within the block and within the line's first 255 bytes.
inline bool Counts(const FastLine& line, int32_t start, int32_t length, int32_t count) {
    return start >= 0 && start + length <= count && start + length <= line.start + ShortText::kCapacity;
}

// A telltale pair at `at`, outside a search, near the block's end: byte by byte.
void NoteFastNearEnd(Extraction& x, FastLine& line, const uint8_t* bytes, int32_t count, int32_t at) {
    const uint8_t* here = bytes + at;
    switch (*here) {
        case 'W':
            if (Counts(line, at - 2, 6, count) && TextAt(here - 2, "NEW US")) x.flags |= kNewUser;
            break;
        case 'D':
            if (Counts(line, at, 8, count) && TextAt(here, "Download")) x.flags |= kDownload;
            break;
        case 'U':
            if (Counts(line, at, 6, count) && TextAt(here, "Upload")) x.flags |= kUpload;
            break;
        case 'L':
            if (Counts(line, at, 15, count) && TextAt(here, "Loss of carrier")) x.flags |= kCarrierLost;
            break;
        case 'E':
            if (Counts(line, at, 15, count) && TextAt(here, "Entered message")) x.flags |= kMessageEntered;
            break;
        case 'C':
            if (Counts(line, at, 12, count) && TextAt(here, "Chat started")) x.flags |= kChat;
            break;
        case 'I':
            if (Counts(line, at, 18, count) && TextAt(here, "Incorrect password")) x.flags |= kBadPassword;
            break;
        case 'g':
            if (line.effect == LineEffect::None && Counts(line, at - 2, 10, count) &&
                TextAt(here - 2, "logged off"))
                line.effect = LineEffect::LoggedOff;
            break;
        case '*':  // the last of a separator's asterisks, right before its CR
            if (line.effect == LineEffect::None && at + 1 - line.start == 40 &&
                TextAt(bytes + line.start, "****************************************"))
                line.effect = LineEffect::Separator;
            break;
        default:
            break;
    }
}

// Eight bytes as one word; any order of the bytes will do, as long as the
// block and the texts are read alike.
inline uint64_t Word(const uint8_t* at) {
#if __STDC_HOSTED__
    uint64_t word;
    __builtin_memcpy(&word, at, sizeof word);
    return word;
#else
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= static_cast<uint64_t>(at[i]) << (8 * i);
    return word;
#endif
}

enum class ProbeKind : uint8_t { None, Event, LoggedOff, Separator };

constexpr Probe<ProbeKind> kProbes[] = {
    MakeProbe("", 0, 0, ProbeKind::None),
    MakeProbe("NEW US", 2, kNewUser, ProbeKind::Event),
    MakeProbe("Download", 0, kDownload, ProbeKind::Event),
    MakeProbe("Upload", 0, kUpload, ProbeKind::Event),
    MakeProbe("Loss of carrier", 0, kCarrierLost, ProbeKind::Event),
    MakeProbe("Entered message", 0, kMessageEntered, ProbeKind::Event),
    MakeProbe("Chat started", 0, kChat, ProbeKind::Event),
    MakeProbe("Incorrect password", 0, kBadPassword, ProbeKind::Event),
    MakeProbe("logged off", 2, 0, ProbeKind::LoggedOff),
    MakeProbe("", 0, 0, ProbeKind::Separator),
};

struct ProbeTable {
    uint8_t of[256];
};

constexpr ProbeTable MakeProbeTable() {
    ProbeTable table{};
    const char firsts[] = "WDULECIg*";
    for (int i = 0; firsts[i] != '\0'; ++i) table.of[static_cast<uint8_t>(firsts[i])] = static_cast<uint8_t>(i + 1);
    return table;
}

constexpr ProbeTable kProbeOf = MakeProbeTable();

// A telltale pair at `at`, outside a search.
inline void NoteFast(Extraction& x, FastLine& line, const uint8_t* bytes, int32_t count, int32_t at) {
    const auto& probe = kProbes[kProbeOf.of[bytes[at]]];
    int32_t start = at - probe.offset;
    if (start < 0 || start + kProbeSpan > count) return NoteFastNearEnd(x, line, bytes, count, at);
    if (probe.kind == ProbeKind::Separator) {
        if (line.effect == LineEffect::None && at + 1 - line.start == 40 &&
            TextAt(bytes + line.start, "****************************************"))
            line.effect = LineEffect::Separator;
        return;
    }
    const uint8_t* s = bytes + start;
    uint64_t differ = ((Word(s) ^ Word(probe.text)) & Word(probe.mask)) |
                      ((Word(s + 8) ^ Word(probe.text + 8)) & Word(probe.mask + 8)) |
                      ((Word(s + 16) ^ Word(probe.text + 16)) & Word(probe.mask + 16));
    bool hit = (differ == 0) & (start + probe.length <= line.start + ShortText::kCapacity);
    x.flags |= hit ? probe.flag : 0;
    bool off = hit & (probe.kind == ProbeKind::LoggedOff) & (line.effect == LineEffect::None);
    line.effect = off ? LineEffect::LoggedOff : line.effect;
}

// The same within a search: only a logged-on line ends it.
inline void NoteSearching(FastLine& line, const uint8_t* bytes, int32_t count, int32_t at) {
    if (bytes[at] == 'g' && line.effect == LineEffect::None && Counts(line, at - 2, 9, count) &&
        TextAt(bytes + at - 2, "logged on"))
        line.effect = LineEffect::LoggedOn;
}

// The line from line.start to its CR at `end` is over: what it decided is done.
inline void EndLine(Extraction& x, TextHandle& sessionFile, const uint8_t* bytes, const FastLine& line,
                    int32_t end) {
    int32_t length = end - line.start;
    if (length > ShortText::kCapacity) length = ShortText::kCapacity;
    switch (line.effect) {
        case LineEffect::None:
            break;
        case LineEffect::LoggedOn:
            if (x.pairClosed) WriteLine(sessionFile, bytes + line.start, length);
            x.pairClosed = false;
            x.searching = false;
            break;
        case LineEffect::LoggedOff:
            // A logged-off line with no logged-on line before it would put
            // every later pair out of step; it is passed over.
            if (!x.pairClosed) WriteLoggedOff(sessionFile, bytes + line.start, length, x.flags);
            x.pairClosed = true;
            x.flags = 0;
            break;
        case LineEffect::Separator:
            x.searching = true;
            break;
    }
}

// The line ends of a stretch in `crs` (bits from base on): the first ends
// the current line, the last begins the line after; those between end lines
// that hold no text the extraction looks for.
inline void PassLineEnds(Extraction& x, TextHandle& sessionFile, const uint8_t* bytes, FastLine& line,
                         uint64_t crs, int32_t base) {
    if (crs == 0) return;
    if (line.effect != LineEffect::None) {
        EndLine(x, sessionFile, bytes, line, base + std::countr_zero(crs));
        line.effect = LineEffect::None;
    }
    int32_t last = base + 63 - std::countl_zero(crs);
    line.start = last + 1 + (bytes[last + 1] == 10 ? 1 : 0);
}

// Takes the whole lines of the block up to where it stops; returns where
// that is, the start of a line (0 when it took none).
int32_t TakeLinesFast(Extraction& x, TextHandle& sessionFile, const uint8_t* bytes, int32_t count,
                      Marker marker) {
    // Whole stretches whose marks need no byte past the block (a pair may
    // begin at a stretch's last byte), and a byte after each line end.
    const int32_t stretches = count > kStretch ? (count - 1) / kStretch : 0;
    FastLine line;
    for (int32_t group = 0; group < stretches; group += kMarkedStretches) {
        int32_t marked = stretches - group < kMarkedStretches ? stretches - group : kMarkedStretches;
        MarkLineStretches(bytes + group * kStretch, marked, gMarks, marker);
        for (int32_t s = 0; s < marked; ++s) {
            const StretchMarks& m = gMarks[s];
            if (m.endMarks != 0) return line.start;  // the log ends here: the other ways know how
            const int32_t base = (group + s) * kStretch;
            uint64_t ends = m.lineEnds, starts = m.textStarts;
            for (; starts != 0; starts &= starts - 1) {
                int bit = std::countr_zero(starts);
                // The line ends before the pair first (a pair never stands on a CR).
                uint64_t before = ends & ((uint64_t{1} << bit) - 1);
                PassLineEnds(x, sessionFile, bytes, line, before, base);
                ends ^= before;
                if (x.searching)
                    NoteSearching(line, bytes, count, base + bit);
                else
                    NoteFast(x, line, bytes, count, base + bit);
            }
            PassLineEnds(x, sessionFile, bytes, line, ends, base);
        }
    }
    return line.start;
}

void ScanInBlocks(TextHandle& log, TextHandle& sessionFile) {
    Extraction x;
    const Marker marker = BestMarker();
    for (;;) {
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        bool last = false;
        StopOnIoError(PeekTextBytes(log, kWholeLineWindow, bytes, count, last));
        if (int32_t taken = TakeLinesFast(x, sessionFile, bytes, count, marker); taken > 0) {
            ConsumeTextBytes(log, taken);
            continue;
        }
        FindTexts(bytes, count, last, gFinds, marker);
        if (gFinds.lineByLine) {
            if (!TakeLongLine(x, log, sessionFile, bytes, count, last)) return;
            continue;
        }
        TakeFinds(x, sessionFile, gFinds, bytes);
        ConsumeTextBytes(log, gFinds.region);
        if (gFinds.logEnds) return;
    }
}

}  // namespace

void ExtractSessions(TextHandle& log, TextHandle& sessionFile) {
    if (kTextBufferSize >= kWholeLineWindow)
        ScanInBlocks(log, sessionFile);
    else
        ScanLineByLine(log, sessionFile);
}

void ExtractSessionsLineByLine(TextHandle& log, TextHandle& sessionFile) { ScanLineByLine(log, sessionFile); }

}  // namespace zephr
