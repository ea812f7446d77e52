#include "calllog/extract.h"

#include "app/console.h"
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

// length bytes of a line, then CR LF, in one write.
void WriteLine(TextHandle& f, const uint8_t* bytes, int32_t length) {
    uint8_t out[ShortText::kCapacity + 2];
    CopyBytes(out, bytes, length);
    CopyBytes(out + length, kLineEnd, 2);
    StopOnIoError(WriteTextBytes(f, out, length + 2));
}

// The logged-off line with its suffix, cut at 255 characters.
void WriteLoggedOff(TextHandle& f, const ScannedLine& line, EventFlags flags) {
    uint8_t out[ShortText::kCapacity + 2];
    uint8_t suffix[kEventSuffixLength];
    EventSuffixBytes(flags, suffix);
    int32_t room = ShortText::kCapacity - line.length;
    int32_t kept = room < kEventSuffixLength ? room : kEventSuffixLength;
    CopyBytes(out, line.bytes, line.length);
    CopyBytes(out + line.length, suffix, kept);
    CopyBytes(out + line.length + kept, kLineEnd, 2);
    StopOnIoError(WriteTextBytes(f, out, line.length + kept + 2));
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
        if (!x.pairClosed) WriteLoggedOff(sessionFile, line, x.flags);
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

// Every whole line of the buffer in one pass; a line that goes on past the
// buffer is passed over after its first 255 bytes.
void ScanInBlocks(TextHandle& log, TextHandle& sessionFile) {
    Extraction x;
    for (;;) {
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        bool last = false;
        StopOnIoError(PeekTextBytes(log, kWholeLineWindow, bytes, count, last));
        BlockLines lines(bytes, count, last);
        ScannedLine line{};
        bool passOverRest = false;
        while (lines.Next(line)) {
            TakeLine(x, sessionFile, line);
            passOverRest = line.continues;
        }
        ConsumeTextBytes(log, lines.Used());
        if (lines.LogEnded()) return;
        if (passOverRest) StopOnIoError(SkipTextLine(log));
    }
}

void CloseBoth(TextHandle& log, TextHandle& sessionFile) {
    StopOnIoError(CloseText(log));
    StopOnIoError(CloseText(sessionFile));
}

}  // namespace

void ExtractSessions(TextHandle& log, TextHandle& sessionFile) {
    StatusLine("Reading Callers log");
    if (kTextBufferSize >= kWholeLineWindow)
        ScanInBlocks(log, sessionFile);
    else
        ScanLineByLine(log, sessionFile);
    CloseBoth(log, sessionFile);
}

void ExtractSessionsLineByLine(TextHandle& log, TextHandle& sessionFile) {
    StatusLine("Reading Callers log");
    ScanLineByLine(log, sessionFile);
    CloseBoth(log, sessionFile);
}

}  // namespace zephr
