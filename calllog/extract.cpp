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

void ScanInBlocks(TextHandle& log, TextHandle& sessionFile) {
    Extraction x;
    for (;;) {
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        bool last = false;
        StopOnIoError(PeekTextBytes(log, kWholeLineWindow, bytes, count, last));
        FindTexts(bytes, count, last, gFinds);
        if (gFinds.lineByLine) {
            if (!TakeLongLine(x, log, sessionFile, bytes, count, last)) return;
            continue;
        }
        TakeFinds(x, sessionFile, gFinds, bytes);
        ConsumeTextBytes(log, gFinds.region);
        if (gFinds.logEnds) return;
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
