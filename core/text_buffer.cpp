// The page-aligned buffering of the text handles: how bytes move between a
// handle's buffer and the file system. A file written from its start is
// handed whole 4 KiB pages, the remainder kept for the next write; reads
// fill the buffer from page boundaries, the unread rest kept just before
// one. What the bytes mean (lines, CR, LF, byte 26, numbers) is the text
// rules' business, in text_handle.cpp: this file only moves them.
#include "core/text_buffer.h"

#include "core/stop.h"

namespace zephr {

namespace text_buffer {

namespace {

IoStatus WriteOrAppend(const TextHandle& f, const uint8_t* bytes, int32_t count, int32_t* put) {
    return f.appending ? platform::FileAppend(f.file, bytes, count, put)
                       : platform::FileWrite(f.file, bytes, count, put);
}

TextHandle* gOpenHandles[kMaxOpenTextHandles];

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

bool InWholePages(const TextHandle& f) {
    return MovesWholePages(f) && f.handed >= 0;
}

// How many of the collected bytes to hand over so that the write ends on a
// page boundary of the file: 0 while they do not reach the next one.
int32_t WholePagesPart(const TextHandle& f) {
    int64_t end = (f.handed + f.position) / kPageSize * kPageSize;
    return end > f.handed ? static_cast<int32_t>(end - f.handed) : 0;
}

}  // namespace

void ListForStop(TextHandle& f) {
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

void UnlistForStop(TextHandle& f) {
    for (TextHandle*& slot : gOpenHandles)
        if (slot == &f) slot = nullptr;
}

// Hands the collected bytes over, all of them or (when part asks and the
// file is written from its start) those up to its last page boundary, the
// rest kept for the next write; what the file system took leaves the
// buffer even on failure, so a later retry never writes a byte twice.
IoStatus Flush(TextHandle& f, FlushPart part) {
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

namespace {

// A read of up to `room` bytes, none past the end a limit sets (got 0 there,
// without a call, as at the physical end). The read asks for the whole
// room all the same, so that reads keep to whole pages; what came from
// past the limit goes back to the file for the reads after it.
IoStatus ReadInto(TextHandle& f, uint8_t* into, int32_t room, int32_t& got) {
    got = 0;
    const bool limited = f.readEnd >= 0;
    if (limited && f.fetched >= f.readEnd) return {};
    if (IoStatus s = platform::FileRead(f.file, into, room, &got); s.Failed()) return s;
    if (!limited || f.fetched + got <= f.readEnd) return {};
    got = static_cast<int32_t>(f.readEnd - f.fetched);
    return platform::FileSeek(f.file, f.readEnd);
}

}  // namespace

IoStatus FetchSlowly(TextHandle& f) {
    while (f.position >= f.filled && !f.physicalEnd) {
        if (IoStatus s = BeforeCall(); s.Failed()) return s;
        int32_t got = 0;
        if (IoStatus s = ReadInto(f, f.buffer, f.capacity, got); s.Failed()) return s;
        f.position = 0;
        f.filled = got;
        f.fetched += got;
        f.physicalEnd = got == 0;
        // A buffer of bytes 26 passed over leaves nothing: the next one is read.
        ShapeArrival(f, 0);
    }
    return {};
}

}  // namespace text_buffer

using namespace text_buffer;

void EndTextReadAt(TextHandle& f, int64_t end) {
    f.readEnd = end;
    if (end < 0 || end > f.fetched) f.physicalEnd = false;
}

FileStatus StartTextReadAt(TextHandle& f, int64_t place) {
    if (IoStatus s = NeedMode(f, HandleMode::Reading); s.Failed()) return OnFile(f, s);
    if (IoStatus s = BeforeCall(); s.Failed()) return OnFile(f, s);
    if (IoStatus s = platform::FileSeek(f.file, place); s.Failed()) return OnFile(f, s);
    f.position = f.filled = 0;
    f.physicalEnd = false;
    f.fetched = place;
    f.lastReadCr = false;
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
    int64_t page = MovesWholePages(f) ? place / kPageSize * kPageSize : place;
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
    if (want > f.capacity) want = f.capacity;
    if (f.filled - f.position < want && !f.physicalEnd) {
        if (IoStatus s = BeforeCall(); s.Failed()) return OnFile(f, s);
        // The unread rest moves to the front, in a large buffer to just
        // before a page boundary, so that whole pages follow it; the room
        // after it is filled.
        int32_t rest = f.filled - f.position;
        int32_t front = 0;
        if (MovesWholePages(f)) {
            front = (rest + kPageSize - 1) / kPageSize * kPageSize - rest;
            if (front + want > f.capacity) front = 0;
        }
        MoveBytes(f.buffer + front, f.buffer + f.position, rest);
        f.position = front;
        f.filled = front + rest;
        while (f.filled - f.position < want) {
            int32_t got = 0;
            IoStatus s = ReadInto(f, f.buffer + f.filled, f.capacity - f.filled, got);
            if (s.Failed()) return OnFile(f, s);
            if (got == 0) {
                f.physicalEnd = true;
                break;
            }
            const int32_t from = f.filled;
            f.filled += got;
            f.fetched += got;
            ShapeArrival(f, from);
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

namespace {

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
    if (count >= f.capacity / 4 && count >= kPageSize && !f.device) {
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

FileStatus ReserveTextBytesSlowly(TextHandle& f, int32_t count, uint8_t*& room) {
    if (IoStatus s = NeedMode(f, HandleMode::Writing); s.Failed()) return OnFile(f, s);
    if (f.capacity - f.position < count)
        if (IoStatus s = Flush(f, FlushPart::WholePages); s.Failed()) return OnFile(f, s);
    // Whole pages left too little room: the rest goes as well.
    if (f.capacity - f.position < count)
        if (IoStatus s = Flush(f); s.Failed()) return OnFile(f, s);
    room = f.buffer + f.position;
    return {};
}

FileStatus CommitTextBytesSlowly(TextHandle& f, int32_t count) {
    f.position += count;
    return OnFile(f, EndWrite(f));
}

}  // namespace zephr
