#include "core/text_handle.h"

#include "core/bytes.h"
#include "core/stop.h"
#include "platform/process.h"

namespace zephr {

namespace {

// AppendText looks this far back for a closing Ctrl-Z; a property of the
// text file format, not of the buffer.
constexpr int32_t kEndMarkWindow = 128;

TextHandle* gOpenHandles[kMaxOpenTextHandles];

IoStatus WriteOrAppend(const TextHandle& f, const uint8_t* bytes, int32_t count, int32_t* put);

// At a stop: hands every open handle's collected bytes to the file system,
// ignoring failures. Nothing is closed.
void FlushOpenHandlesForStop() {
    for (TextHandle* f : gOpenHandles)
        if (f != nullptr && f->mode == HandleMode::Writing && f->position > 0) {
            int32_t put = 0;
            (void)WriteOrAppend(*f, f->buffer, f->position, &put);
            f->position = 0;
        }
}

void Register(TextHandle& f) {
    FlushAtStop(FlushOpenHandlesForStop);
    for (TextHandle*& slot : gOpenHandles)
        if (slot == nullptr || slot == &f) {
            slot = &f;
            return;
        }
    // More handles open at once than the table holds, which no input can
    // bring about: the bytes of this one would be lost at a stop.
    __builtin_trap();
}

void Unregister(TextHandle& f) {
    for (TextHandle*& slot : gOpenHandles)
        if (slot == &f) slot = nullptr;
}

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
    // Only a file written from its start knows where each write lands.
    f.handed = mode == HandleMode::Writing && !appending && !device && !standardStream ? 0 : -1;
    f.lfEnds = f.lineEnds == LineEnds::CrOrLf;
    f.endsSettled = f.lineEnds != LineEnds::FirstEnd;
    f.lastReadCr = false;
    Register(f);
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

// Before each call to the file system on f's file: a noted break ends the
// operation first.
IoStatus BeforeCall() {
    if (platform::BreakPending()) return kUserBreak;
    return {};
}

// What an operation on f gave, for the stop to name f's file.
FileStatus OnFile(const TextHandle& f, IoStatus status) {
    return {status, f.name};
}

IoStatus CloseIfOpen(TextHandle& f) {
    return f.mode == HandleMode::Closed ? IoStatus() : CloseText(f);
}

IoStatus WriteOrAppend(const TextHandle& f, const uint8_t* bytes, int32_t count, int32_t* put) {
    return f.appending ? platform::FileAppend(f.file, bytes, count, put)
                       : platform::FileWrite(f.file, bytes, count, put);
}

bool InWholePages(const TextHandle& f) {
    return kWholePages && f.handed >= 0;
}

// How many of the collected bytes to hand over so that the write ends on a
// page boundary of the file: 0 while they do not reach the next one.
int32_t WholePagesPart(const TextHandle& f) {
    int64_t end = (f.handed + f.position) / kPageSize * kPageSize;
    return end > f.handed ? static_cast<int32_t>(end - f.handed) : 0;
}

enum class FlushPart : uint8_t { All, WholePages };

// Hands the collected bytes over, all of them or (when part asks and the
// file is written from its start) those up to its last page boundary, the
// rest kept for the next write; what the file system took leaves the
// buffer even on failure, so a later retry never writes a byte twice.
IoStatus Flush(TextHandle& f, FlushPart part = FlushPart::All) {
    int32_t count =
        part == FlushPart::WholePages && InWholePages(f) ? WholePagesPart(f) : f.position;
    if (count == 0) return {};
    if (IoStatus s = BeforeCall(); s.Failed()) return s;
    int32_t put = 0;
    IoStatus handed = WriteOrAppend(f, f.buffer, count, &put);
    if (put > 0) {
        // The rest moves to the front; the ranges may overlap.
        MoveBytes(f.buffer, f.buffer + put, f.position - put);
        f.position -= put;
        if (f.handed >= 0) f.handed += put;
    }
    if (handed.Failed()) return handed;
    return put == count ? IoStatus() : IoStatus(kDiskWriteError);
}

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

bool ShapesArrival(const TextHandle& f) {
    return f.passOverEndMarks || f.lfEnds || !f.endsSettled;
}

// Makes the next byte available unless the physical end is reached.
IoStatus Fetch(TextHandle& f) {
    while (f.position >= f.filled && !f.physicalEnd) {
        if (IoStatus s = BeforeCall(); s.Failed()) return s;
        int32_t got = 0;
        if (IoStatus s = platform::FileRead(f.file, f.buffer, kTextBufferSize, &got); s.Failed())
            return s;
        f.position = 0;
        f.filled = got;
        f.fetched += got;
        f.physicalEnd = got == 0;
        // A buffer of bytes 26 passed over leaves nothing: the next one is read.
        if (ShapesArrival(f)) TakeArrival(f, 0);
    }
    return {};
}

bool AtPhysicalEnd(const TextHandle& f) {
    return f.position >= f.filled;
}

IoStatus NeedMode(const TextHandle& f, HandleMode mode) {
    if (f.mode == mode) return {};
    return mode == HandleMode::Reading ? kFileNotOpenForInput : kFileNotOpenForOutput;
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
    Unregister(f);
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
    Unregister(f);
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

FileStatus SeekText(TextHandle& f, int64_t place) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    // A place among the bytes at hand needs no call: rows read back and forth stay in the buffer.
    const int64_t buffered = f.fetched - f.filled;
    if (place >= buffered && place < f.fetched) {
        f.position = static_cast<int32_t>(place - buffered);
        return {};
    }
    if (IoStatus s = BeforeCall(); s.Failed()) return OnFile(f, s);
    // From the page the place lies on, so that the reads after it take whole pages.
    int64_t page = kWholePages ? place / kPageSize * kPageSize : place;
    if (IoStatus s = platform::FileSeek(f.file, page); s.Failed()) return OnFile(f, s);
    f.position = f.filled = 0;
    f.physicalEnd = false;
    f.fetched = page;
    if (IoStatus s = Fetch(f); s.Failed()) return OnFile(f, s);
    int32_t into = static_cast<int32_t>(place - page);
    f.position = into < f.filled ? into : f.filled;
    return {};
}

FileStatus PeekTextBytes(TextHandle& f, int32_t want, const uint8_t*& bytes, int32_t& count,
                         bool& last) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    if (want > kTextBufferSize) want = kTextBufferSize;
    if (f.filled - f.position < want && !f.physicalEnd) {
        if (IoStatus s = BeforeCall(); s.Failed()) return OnFile(f, s);
        // The unread rest moves to the front, in a large buffer to just
        // before a page boundary, so that whole pages follow it; the room
        // after it is filled.
        int32_t rest = f.filled - f.position;
        int32_t front = 0;
        if (kWholePages) {
            front = (rest + kPageSize - 1) / kPageSize * kPageSize - rest;
            if (front + want > kTextBufferSize) front = 0;
        }
        MoveBytes(f.buffer + front, f.buffer + f.position, rest);
        f.position = front;
        f.filled = front + rest;
        while (f.filled - f.position < want) {
            int32_t got = 0;
            IoStatus s =
                platform::FileRead(f.file, f.buffer + f.filled, kTextBufferSize - f.filled, &got);
            if (s.Failed()) return OnFile(f, s);
            if (got == 0) {
                f.physicalEnd = true;
                break;
            }
            const int32_t from = f.filled;
            f.filled += got;
            f.fetched += got;
            if (ShapesArrival(f)) TakeArrival(f, from);
        }
    }
    bytes = f.buffer + f.position;
    count = f.filled - f.position;
    last = f.physicalEnd;
    return {};
}

void ConsumeTextBytes(TextHandle& f, int32_t count) {
    f.position += count;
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

IoStatus Put(TextHandle& f, const uint8_t* bytes, int32_t count) {
    while (count > 0) {
        int32_t room = kTextBufferSize - f.position;
        int32_t taken = count < room ? count : room;
        CopyBytes(f.buffer + f.position, bytes, taken);
        f.position += taken;
        bytes += taken;
        count -= taken;
        if (f.position == kTextBufferSize)
            if (IoStatus s = Flush(f, FlushPart::WholePages); s.Failed()) return s;
    }
    return {};
}

// A device sees the bytes of each write operation at its end.
IoStatus EndWrite(TextHandle& f) {
    return f.device ? Flush(f) : IoStatus();
}

const uint8_t kLineEnd[2] = {kCr, kLf};

// A large run written from a file's start: the collected bytes and the
// run's first up to a page boundary, the run's whole pages as they stand,
// and its rest collected.
IoStatus PutInWholePages(TextHandle& f, const uint8_t* bytes, int32_t count) {
    int32_t lead =
        static_cast<int32_t>((kPageSize - (f.handed + f.position) % kPageSize) % kPageSize);
    if (IoStatus s = Put(f, bytes, lead); s.Failed()) return s;
    if (IoStatus s = Flush(f); s.Failed()) return s;
    int32_t pages = (count - lead) / kPageSize * kPageSize;
    if (IoStatus s = BeforeCall(); s.Failed()) return s;
    int32_t put = 0;
    IoStatus handed = WriteOrAppend(f, bytes + lead, pages, &put);
    f.handed += put > 0 ? put : 0;
    if (handed.Failed()) return handed;
    if (put != pages) return kDiskWriteError;
    return Put(f, bytes + lead + pages, count - lead - pages);
}

}  // namespace

FileStatus WriteTextBytes(TextHandle& f, const uint8_t* bytes, int32_t count) {
    if (IoStatus s = NeedMode(f, HandleMode::Writing); s.Failed()) return OnFile(f, s);
    // A large run goes to the file system as it stands, after what was
    // collected before it, rather than through the buffer.
    if (count >= kTextBufferSize / 4 && count >= kPageSize && !f.device) {
        if (InWholePages(f)) return OnFile(f, PutInWholePages(f, bytes, count));
        if (IoStatus s = Flush(f); s.Failed()) return OnFile(f, s);
        if (IoStatus s = BeforeCall(); s.Failed()) return OnFile(f, s);
        int32_t put = 0;
        if (IoStatus s = WriteOrAppend(f, bytes, count, &put); s.Failed()) return OnFile(f, s);
        return OnFile(f, put == count ? IoStatus() : IoStatus(kDiskWriteError));
    }
    if (IoStatus s = Put(f, bytes, count); s.Failed()) return OnFile(f, s);
    return OnFile(f, EndWrite(f));
}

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

FileStatus ReserveTextBytesSlowly(TextHandle& f, int32_t count, uint8_t*& room) {
    if (IoStatus s = NeedMode(f, HandleMode::Writing); s.Failed()) return OnFile(f, s);
    if (kTextBufferSize - f.position < count)
        if (IoStatus s = Flush(f, FlushPart::WholePages); s.Failed()) return OnFile(f, s);
    // Whole pages left too little room: the rest goes as well.
    if (kTextBufferSize - f.position < count)
        if (IoStatus s = Flush(f); s.Failed()) return OnFile(f, s);
    room = f.buffer + f.position;
    return {};
}

FileStatus CommitTextBytesSlowly(TextHandle& f, int32_t count) {
    f.position += count;
    return OnFile(f, EndWrite(f));
}

FileStatus FileExists(const ShortText& name, bool& exists, platform::Links links) {
    exists = false;
    if (name.Empty()) return {};
    IoStatus look = platform::FileLook(name.Bytes(), NameLength(name), links);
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
