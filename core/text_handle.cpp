// The text rules of the handles: what the bytes of a text file mean. A
// line ends at CR, one LF right after it belonging to the line end, or at
// a lone LF where the handle's line-end rule says so (ZEPHR.CFG from an
// editor, a callers log copied to Linux); a byte 26 ends a file being read
// unless passed over; integers as line 3 of ZEPHR.CFG has them; opening,
// appending past a closing Ctrl-Z, closing. How the bytes reach and leave
// the file system, in whole pages, is text_buffer.cpp's.
#include "core/text_handle.h"

#include "core/bytes.h"
#include "core/text_buffer.h"
#include "platform/process.h"

namespace zephr {

using namespace text_buffer;

namespace {

void TakeArrival(TextHandle& f, int32_t from);

// AppendText looks this far back for a closing Ctrl-Z; a property of the
// text file format, not of the buffer.
constexpr int32_t kEndMarkWindow = 128;

void ResetForMode(TextHandle& f, HandleMode mode, platform::FileId file, bool standardStream,
                  bool device, bool appending = false) {
    f.mode = mode;
    f.appending = appending;
    f.file = file;
    f.standardStream = standardStream;
    f.device = device;
    f.physicalEnd = false;
    f.position = 0;
    f.filled = 0;
    f.fetched = 0;
    f.readEnd = -1;
    // Only a file written from its start knows where each write lands.
    f.handed = mode == HandleMode::Writing && !appending && !device && !standardStream ? 0 : -1;
    f.lfEnds = f.lineEnds == LineEnds::CrOrLf;
    f.endsSettled = f.lineEnds != LineEnds::FirstEnd;
    f.lastReadCr = false;
    // The buffer asks the rules about what it reads only where they shape it.
    f.shapeArrival = f.passOverEndMarks || f.lineEnds != LineEnds::Cr ? TakeArrival : nullptr;
    ListForStop(f);
}

// The handle takes a file the platform just opened; a failed question
// about it closes it again and fails the opening.
IoStatus TakeOpenedFile(TextHandle& f, HandleMode mode, platform::FileId file,
                        bool appending = false) {
    bool device = false;
    if (IoStatus s = platform::FileIsDevice(file, &device); s.Failed()) {
        (void)platform::FileClose(file);
        return s;
    }
    ResetForMode(f, mode, file, false, device, appending);
    return {};
}

IoStatus TakeStandardStream(TextHandle& f, HandleMode mode, platform::FileId stream) {
    bool device = false;
    if (IoStatus s = platform::FileIsDevice(stream, &device); s.Failed()) return s;
    ResetForMode(f, mode, stream, true, device);
    return {};
}

IoStatus CloseIfOpen(TextHandle& f) {
    return f.mode == HandleMode::Closed ? IoStatus() : CloseText(f);
}

// Consumes through the next CR and one LF right after it; stops without
// consuming at a byte 26 and at the physical end.
IoStatus SkipLineEnd(TextHandle& f) {
    for (;;) {
        if (IoStatus s = Fetch(f); s.Failed()) return s;
        if (AtPhysicalEnd(f)) return {};
        const uint8_t* start = f.buffer + f.position;
        const uint8_t* hit = FindEitherByte(start, f.filled - f.position, kCr, kEndMark);
        if (hit == nullptr) {
            f.position = f.filled;
            continue;
        }
        f.position += static_cast<int32_t>(hit - start);
        if (*hit == kEndMark) return {};
        ++f.position;
        if (IoStatus s = Fetch(f); s.Failed()) return s;
        if (!AtPhysicalEnd(f) && f.buffer[f.position] == kLf) ++f.position;
        return {};
    }
}

// Bytes of the current line, up to count, not consuming the CR or 26.
IoStatus TakeLineBytes(TextHandle& f, ShortText& text, int count) {
    text = ShortText();
    while (text.Length() < count) {
        if (IoStatus s = Fetch(f); s.Failed()) return s;
        if (AtPhysicalEnd(f)) return {};
        int32_t available = f.filled - f.position;
        int32_t wanted = count - text.Length();
        int32_t span = available < wanted ? available : wanted;
        const uint8_t* start = f.buffer + f.position;
        const uint8_t* hit = FindEitherByte(start, span, kCr, kEndMark);
        int32_t taken = hit ? static_cast<int32_t>(hit - start) : span;
        text.AppendBytes(start, taken);
        f.position += taken;
        if (hit) return {};
    }
    return {};
}

IoStatus PeekByte(TextHandle& f, int& byte) {
    if (IoStatus s = Fetch(f); s.Failed()) return s;
    byte = AtPhysicalEnd(f) ? -1 : f.buffer[f.position];
    return {};
}

bool IsHexDigit(uint8_t c, uint32_t& value) {
    const uint8_t upper = UpperCase(c);
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (upper >= 'A' && upper <= 'F')
        value = upper - 'A' + 10;
    else
        return false;
    return true;
}

// The run of a number as an optional sign, then decimal digits or "$" and
// hexadecimal digits; false for anything else or a value beyond 32 bits.
bool ParseNumber(const uint8_t* run, int length, int32_t& number) {
    int i = 0;
    bool negative = false;
    if (i < length && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
    bool hex = i < length && run[i] == '$';
    if (hex) ++i;
    if (i == length) return false;
    uint64_t magnitude = 0;
    for (; i < length; ++i) {
        uint32_t digit = 0;
        bool ok = hex ? IsHexDigit(run[i], digit) : (run[i] >= '0' && run[i] <= '9');
        if (!ok) return false;
        if (!hex) digit = run[i] - '0';
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > (hex ? 0xFFFFFFFFull : 2147483647ull)) return false;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    number = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
}

}  // namespace

namespace {

// The bytes that just came into the buffer, from `from` to its end, as the
// readers of the handle take them: without the bytes 26 it passes over, and
// with each lone LF a CR where LFs end lines. (The buffer then no longer
// matches the places in the file, which no such handle asks for.) Costs
// one search for a byte 26 where the file is read as the board writes it.
void TakeArrival(TextHandle& f, int32_t from) {
    uint8_t* at = f.buffer + from;
    uint8_t* end = f.buffer + f.filled;
    if (f.passOverEndMarks)
        if (uint8_t* mark = const_cast<uint8_t*>(FindByte(at, f.filled - from, kEndMark))) {
            uint8_t* kept = mark;
            for (const uint8_t* read = mark; read < end; ++read)
                if (*read != kEndMark) *kept++ = *read;
            end = kept;
            f.filled = static_cast<int32_t>(end - f.buffer);
        }
    if (!f.endsSettled)
        if (const uint8_t* first = FindEitherByte(at, static_cast<int32_t>(end - at), kCr, kLf)) {
            f.endsSettled = true;
            f.lfEnds = *first == kLf;
        }
    if (!f.lfEnds || at == end) return;
    // LF by LF; a CR that was an LF a moment ago claims no LF after it.
    const bool lastCr = end[-1] == kCr;
    const uint8_t* madeCr = nullptr;
    for (uint8_t* lf;
         (lf = const_cast<uint8_t*>(FindByte(at, static_cast<int32_t>(end - at), kLf)));
         at = lf + 1) {
        const uint8_t* before = lf - 1;
        const bool crBefore =
            lf > f.buffer + from ? *before == kCr && before != madeCr : f.lastReadCr;
        if (!crBefore) {
            *lf = kCr;
            madeCr = lf;
        }
    }
    f.lastReadCr = lastCr;
}

}  // namespace

void BindFile(TextHandle& f, const ShortText& name, platform::Links links) {
    f.name = name;
    f.links = links;
}

FileStatus OpenTextRead(TextHandle& f) {
    if (IoStatus s = CloseIfOpen(f); s.Failed()) return OnFile(f, s);
    if (f.name.Empty())
        return OnFile(f, TakeStandardStream(f, HandleMode::Reading, platform::StandardInput()));
    platform::FileId file = -1;
    IoStatus opened = platform::FileOpen(f.name.Bytes(), NameLength(f.name),
                                         platform::Access::ReadOnly, &file, f.links);
    if (opened.Failed()) return OnFile(f, opened);
    return OnFile(f, TakeOpenedFile(f, HandleMode::Reading, file));
}

FileStatus CreateText(TextHandle& f) {
    if (IoStatus s = CloseIfOpen(f); s.Failed()) return OnFile(f, s);
    if (f.name.Empty())
        return OnFile(f, TakeStandardStream(f, HandleMode::Writing, platform::StandardOutput()));
    platform::FileId file = -1;
    if (IoStatus s = platform::FileCreate(f.name.Bytes(), NameLength(f.name), &file, f.links);
        s.Failed())
        return OnFile(f, s);
    return OnFile(f, TakeOpenedFile(f, HandleMode::Writing, file));
}

namespace {

// Cuts the file at the first byte 26 of its last 128 bytes, then moves to its end.
IoStatus CutClosingEndMark(platform::FileId file) {
    platform::FilePosition size = 0;
    if (IoStatus s = platform::FileSize(file, &size); s.Failed()) return s;
    int32_t window = size < kEndMarkWindow ? static_cast<int32_t>(size) : kEndMarkWindow;
    platform::FilePosition start = size - window;
    uint8_t tail[kEndMarkWindow];
    int32_t have = 0;
    if (IoStatus s = platform::FileSeek(file, start); s.Failed()) return s;
    while (have < window) {
        int32_t got = 0;
        if (IoStatus s = platform::FileRead(file, tail + have, window - have, &got); s.Failed())
            return s;
        if (got == 0) break;
        have += got;
    }
    for (int32_t i = 0; i < have; ++i)
        if (tail[i] == kEndMark) {
            if (IoStatus s = platform::FileSeek(file, start + i); s.Failed()) return s;
            return platform::FileTruncate(file);
        }
    return platform::FileSeek(file, size);
}

}  // namespace

FileStatus AppendText(TextHandle& f) {
    if (IoStatus s = CloseIfOpen(f); s.Failed()) return OnFile(f, s);
    if (f.name.Empty())
        return OnFile(f, TakeStandardStream(f, HandleMode::Writing, platform::StandardOutput()));
    platform::FileId file = -1;
    IoStatus opened = platform::FileOpen(f.name.Bytes(), NameLength(f.name),
                                         platform::Access::Append, &file, f.links);
    if (opened.Failed()) return OnFile(f, opened);
    bool device = false;
    IoStatus s = platform::FileIsDevice(file, &device);
    if (!s.Failed() && !device) s = CutClosingEndMark(file);
    if (s.Failed()) {
        (void)platform::FileClose(file);
        return OnFile(f, s);
    }
    ResetForMode(f, HandleMode::Writing, file, false, device, true);
    return {};
}

FileStatus CutAndAppendText(TextHandle& f, int64_t place) {
    if (IoStatus s = CloseIfOpen(f); s.Failed()) return OnFile(f, s);
    platform::FileId file = -1;
    IoStatus opened = platform::FileOpen(f.name.Bytes(), NameLength(f.name),
                                         platform::Access::Append, &file, f.links);
    if (opened.Failed()) return OnFile(f, opened);
    IoStatus s = platform::FileSeek(file, place);
    if (!s.Failed()) s = platform::FileTruncate(file);
    if (s.Failed()) {
        (void)platform::FileClose(file);
        return OnFile(f, s);
    }
    return OnFile(f, TakeOpenedFile(f, HandleMode::Writing, file, true));
}

namespace {

// The file was missing when looked for: created now, unless another
// program made it in between, whose bytes are then kept and followed.
IoStatus CreateForAppend(TextHandle& f) {
    if (IoStatus s = CloseIfOpen(f); s.Failed()) return s;
    platform::FileId file = -1;
    if (IoStatus s = platform::FileCreateForAppend(f.name.Bytes(), NameLength(f.name), &file);
        s.Failed())
        return s;
    return TakeOpenedFile(f, HandleMode::Writing, file, true);
}

}  // namespace

FileStatus CloseText(TextHandle& f) {
    if (f.mode == HandleMode::Closed) return OnFile(f, kFileNotOpen);
    if (f.mode == HandleMode::Writing)
        if (IoStatus s = Flush(f); s.Failed()) return OnFile(f, s);
    IoStatus closed = f.standardStream ? IoStatus() : platform::FileClose(f.file);
    f.mode = HandleMode::Closed;
    f.file = -1;
    UnlistForStop(f);
    return OnFile(f, closed);
}

FileStatus EraseFile(TextHandle& f) {
    return OnFile(f, platform::FileDelete(f.name.Bytes(), NameLength(f.name), f.links));
}

FileStatus ReplaceFile(TextHandle& f, const ShortText& to) {
    return {platform::FileReplace(f.name.Bytes(), NameLength(f.name), to.Bytes(), NameLength(to)),
            to};
}

void DiscardFile(TextHandle& f) {
    if (f.mode != HandleMode::Closed && !f.standardStream) (void)platform::FileClose(f.file);
    f.mode = HandleMode::Closed;
    f.file = -1;
    UnlistForStop(f);
    (void)platform::FileDelete(f.name.Bytes(), NameLength(f.name), f.links);
}

FileStatus ReadTextChars(TextHandle& f, ShortText& text, int count) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    // A text holds 255 characters: asking for more must not pass over the rest.
    return OnFile(
        f, TakeLineBytes(f, text, count < ShortText::kCapacity ? count : ShortText::kCapacity));
}

FileStatus ReadTextLine(TextHandle& f, ShortText& line) {
    if (IoStatus s = ReadTextChars(f, line, ShortText::kCapacity); s.Failed()) return OnFile(f, s);
    return OnFile(f, SkipLineEnd(f));
}

FileStatus SkipTextLine(TextHandle& f) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    return OnFile(f, SkipLineEnd(f));
}

namespace {

// Whole lines of the buffer, each through its CR and one LF right after it,
// up to count of them; stops where a line end is not yet in the buffer or a
// byte 26 comes first. Returns the lines passed over. Whole chunks are
// passed by counting their CRs, the rest line by line.
int64_t SkipBufferedLines(TextHandle& f, int64_t count) {
    const uint8_t* at = f.buffer + f.position;
    const uint8_t* filled = f.buffer + f.filled;
    const uint8_t* end = filled;
    if (const uint8_t* mark = FindByte(at, f.filled - f.position, kEndMark)) end = mark;
    // A CR as the last buffered byte may still be followed by its LF.
    const uint8_t* counted = end < filled ? end : end - 1;
    int64_t skipped = 0;
    constexpr int32_t kChunk = 1024;
    while (counted - at >= kChunk) {
        int32_t crs = CountByte(at, kChunk, kCr);
        if (skipped + crs >= count) break;
        skipped += crs;
        at += kChunk;
    }
    while (skipped < count) {
        const uint8_t* cr = FindByte(at, static_cast<int32_t>(end - at), kCr);
        if (cr == nullptr || cr + 1 >= filled) break;
        at = cr + 1 + (cr[1] == kLf ? 1 : 0);
        ++skipped;
    }
    f.position = static_cast<int32_t>(at - f.buffer);
    return skipped;
}

}  // namespace

FileStatus SkipTextLines(TextHandle& f, int64_t count) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    while (count > 0) {
        if (IoStatus s = Fetch(f); s.Failed()) return OnFile(f, s);
        // At the end mark every further skip stays where it is.
        if (AtPhysicalEnd(f) || f.buffer[f.position] == kEndMark) return {};
        count -= SkipBufferedLines(f, count);
        if (count == 0) return {};
        if (IoStatus s = SkipLineEnd(f); s.Failed()) return OnFile(f, s);
        --count;
    }
    return {};
}

FileStatus TextFileSize(TextHandle& f, int64_t& size) {
    size = 0;
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    platform::FilePosition bytes = 0;
    if (IoStatus s = platform::FileSize(f.file, &bytes); s.Failed()) return OnFile(f, s);
    size = bytes;
    return {};
}

FileStatus ReadTextChar(TextHandle& f, uint8_t& byte) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    if (IoStatus s = Fetch(f); s.Failed()) return OnFile(f, s);
    byte = AtPhysicalEnd(f) ? kEndMark : f.buffer[f.position++];
    return {};
}

FileStatus TextEof(TextHandle& f, bool& atEnd) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    int next = 0;
    if (IoStatus s = PeekByte(f, next); s.Failed()) return OnFile(f, s);
    atEnd = next < 0 || next == kEndMark;
    return {};
}

FileStatus ReadTextInteger(TextHandle& f, int16_t& value) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    value = 0;
    int next = 0;
    for (;;) {  // blanks and control bytes, across line ends
        if (IoStatus s = PeekByte(f, next); s.Failed()) return OnFile(f, s);
        if (next < 0 || next == kEndMark) return {};
        if (next > ' ') break;
        ++f.position;
    }
    constexpr int kRunLimit = 32;  // only this much of a run is read as the number
    uint8_t run[kRunLimit];
    int length = 0;
    for (;;) {
        if (IoStatus s = PeekByte(f, next); s.Failed()) return OnFile(f, s);
        if (next <= ' ') break;  // also the end mark and the physical end
        if (length < kRunLimit) run[length++] = static_cast<uint8_t>(next);
        ++f.position;
    }
    int32_t number = 0;
    if (!ParseNumber(run, length, number)) return OnFile(f, kInvalidNumericFormat);
    value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(number) & 0xFFFFu));
    return OnFile(f, SkipLineEnd(f));
}

namespace {

const uint8_t kLineEnd[2] = {kCr, kLf};

}  // namespace
FileStatus WriteText(TextHandle& f, const ShortText& text) {
    return WriteTextBytes(f, text.Bytes(), text.Length());
}

FileStatus WriteTextLine(TextHandle& f, const ShortText& text) {
    if (IoStatus s = NeedMode(f, HandleMode::Writing); s.Failed()) return OnFile(f, s);
    if (IoStatus s = Put(f, text.Bytes(), text.Length()); s.Failed()) return OnFile(f, s);
    if (IoStatus s = Put(f, kLineEnd, 2); s.Failed()) return OnFile(f, s);
    return OnFile(f, EndWrite(f));
}

FileStatus WriteTextLine(TextHandle& f) {
    return WriteTextBytes(f, kLineEnd, 2);
}

FileStatus WriteTextChar(TextHandle& f, uint8_t byte) {
    return WriteTextBytes(f, &byte, 1);
}

FileStatus FileExists(const ShortText& name, bool& exists, platform::Links links) {
    exists = false;
    if (name.Empty()) return {};
    IoStatus look = platform::FileFind(name.Bytes(), NameLength(name), links);
    exists = !look.Failed();
    return {look.Code() == kFileNotFound || look.Code() == kPathNotFound ? IoStatus() : look, name};
}

FileStatus AppendOrCreate(TextHandle& f) {
    // The empty name is the standard output, which is written as created.
    if (f.name.Empty()) return CreateText(f);
    bool exists = false;
    if (IoStatus s = FileExists(f.name, exists, f.links); s.Failed()) return OnFile(f, s);
    return OnFile(f, exists ? AppendText(f) : CreateForAppend(f));
}

}  // namespace zephr
