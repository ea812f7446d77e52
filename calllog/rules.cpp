#include "calllog/rules.h"

#include "core/bytes.h"
#include "core/stop.h"

namespace zephr {

LineFacts ScanLine(const ShortText& line) {
    LineFacts facts{0, false, false, false};
    for (int row = 0; row < kSearchedTextCount; ++row) {
        const SearchedText& searched = kSearchedTexts[row];
        ShortText text(searched.text);
        switch (searched.kind) {
            case TextKind::Event:
                if (TextPos(text, line) > 0) facts.events |= EventFlagOf(row);
                break;
            case TextKind::LoggedOn:
                facts.loggedOn |= TextPos(text, line) > 0;
                break;
            case TextKind::LoggedOff:
                facts.loggedOff |= TextPos(text, line) > 0;
                break;
            case TextKind::Separator:
                facts.separator |= line == text;
                break;
        }
    }
    return facts;
}

namespace {

constexpr int kSuffixes = 1 << kEventCount;

struct SuffixTable {
    uint8_t suffix[kSuffixes][kEventSuffixLength];
};

constexpr SuffixTable MakeSuffixTable() {
    SuffixTable table{};
    for (int flags = 0; flags < kSuffixes; ++flags) {
        uint8_t* at = table.suffix[flags];
        *at++ = ' ';
        for (int row = 0; row < kSearchedTextCount; ++row) {
            EventFlags flag = EventFlagOf(row);
            if (flag == 0) continue;
            *at++ = static_cast<uint8_t>(kSearchedTexts[row].code[0]);
            *at++ = static_cast<uint8_t>(kSearchedTexts[row].code[1]);
            *at++ = (flags & flag) != 0 ? '1' : '0';
        }
    }
    return table;
}

// Every suffix there can be, made once when the program is compiled: a
// logged-off line costs one copy.
constexpr SuffixTable kSuffixTable = MakeSuffixTable();

}  // namespace

const uint8_t* EventSuffixBytes(EventFlags flags) {
    return kSuffixTable.suffix[flags & (kSuffixes - 1)];
}

// ---- The session file's lines ------------------------------------------------

namespace {

// The line's bytes go by the out-of-line copy: inlined, with lengths it
// knows to be below 256, the compiler picks a string instruction that is
// slow to start (4 % of the whole run on a big log).
inline void CopyLine(uint8_t* to, const uint8_t* from, int32_t length) {
    MoveBytes(to, from, length);
}

}  // namespace

bool NothingLeftToRead(TextHandle& log) {
    bool atEnd = false;
    StopOnIoError(TextEof(log, atEnd));
    return atEnd;
}

// length bytes of a line, then CR LF, in one write.
void WriteLoggedOnLine(TextHandle& f, const uint8_t* bytes, int32_t length) {
    if (length + 2 > f.capacity) {  // a small buffer takes the line in pieces
        StopOnIoError(WriteTextLine(f, ShortText::FromBytes(bytes, length)));
        return;
    }
    uint8_t* out = nullptr;
    StopOnIoError(ReserveTextBytes(f, length + 2, out));
    CopyLine(out, bytes, length);
    out[length] = kCr;
    out[length + 1] = kLf;
    StopOnIoError(CommitTextBytes(f, length + 2));
}

// The logged-off line with its suffix, cut at 255 characters.
void WriteLoggedOffLine(TextHandle& f, const uint8_t* bytes, int32_t length, EventFlags flags) {
    int32_t room = kLineLimit - length;
    int32_t kept = room < kEventSuffixLength ? room : kEventSuffixLength;
    if (length + kept + 2 > f.capacity) {  // a small buffer takes the line in pieces
        ShortText line = ShortText::FromBytes(bytes, length);
        StopOnIoError(WriteTextLine(f, line.AppendBytes(EventSuffixBytes(flags), kept)));
        return;
    }
    uint8_t* out = nullptr;
    StopOnIoError(ReserveTextBytes(f, length + kept + 2, out));
    CopyLine(out, bytes, length);
    if (kept == kEventSuffixLength)  // the usual case, as one fixed copy
        CopyBytes(out + length, EventSuffixBytes(flags), kEventSuffixLength);
    else
        CopyBytes(out + length, EventSuffixBytes(flags), kept);
    out[length + kept] = kCr;
    out[length + kept + 1] = kLf;
    StopOnIoError(CommitTextBytes(f, length + kept + 2));
}

void TakeOneLine(Extraction& x, TextHandle& log, TextHandle& sessionFile) {
    ShortText text;
    StopOnIoError(ReadTextLine(log, text));
    TakeLine(x, sessionFile, text);
}

void TakeLine(Extraction& x, TextHandle& sessionFile, const ShortText& text) {
    LineFacts facts = ScanLine(text);
    LineEffect effect = LineEffect::None;
    if (x.searching) {
        // The lines up to the logged-on line get no other test.
        if (facts.loggedOn) effect = LineEffect::LoggedOn;
    } else {
        x.flags |= facts.events;
        if (facts.loggedOff)
            effect = LineEffect::LoggedOff;
        else if (facts.separator)
            effect = LineEffect::Separator;
    }
    EndLine(x, sessionFile, effect, text.Bytes(), text.Length());
}

void TakeLinesToTheEnd(Extraction& x, TextHandle& log, TextHandle& sessionFile) {
    while (!NothingLeftToRead(log)) TakeOneLine(x, log, sessionFile);
}

}  // namespace zephr
