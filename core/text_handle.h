// TextHandle: a text file bound to a name, read or written through its own
// buffer. Lines end at CR (a LF right after it belongs to the line end); for
// reading, a file ends at its first byte 26 or its physical end. An empty
// bound name stands for the standard input or output.
#pragma once

#include <stdint.h>

#include "core/file_status.h"
#include "core/names.h"
#include "core/short_text.h"
#include "platform/files.h"
#include "platform/io_status.h"
#include "platform/limits.h"

namespace zephr {

// A large buffer moves whole pages of the file: reads and writes start and
// end on page boundaries where the file allows, into and out of memory that
// starts on one. The system then copies page to page, and never begins a
// page it must read back first; a few processors also copy much slower
// into memory that begins just past a page boundary.
inline constexpr int32_t kPageSize = 4096;
inline constexpr bool kWholePages = kTextBufferSize >= 4 * kPageSize;

enum class HandleMode : uint8_t { Closed, Reading, Writing };

// Which bytes end a line of a file being read. Cr: a CR (and one LF right
// after it), the rule of every file the board writes. CrOrLf: CR LF, CR or
// a lone LF, as a file from another system's editor has them. FirstEnd: the
// rule of CrOrLf when the file's first line end is a lone LF, else Cr.
enum class LineEnds : uint8_t { Cr, CrOrLf, FirstEnd };

struct TextHandle {
    ShortText name;
    HandleMode mode = HandleMode::Closed;
    bool standardStream = false;  // empty name: standard input or output
    bool device = false;          // writes go out at the end of each operation
    bool appending = false;       // each write lands at the end of the file as it stands then
    bool physicalEnd = false;     // reading: the file has no more bytes
    platform::Links links = platform::Links::Usual;  // None: a work file of the run
    // Reading, set before the opening: the line ends of the file, and
    // whether every byte 26 is passed over (rather than ending the file).
    LineEnds lineEnds = LineEnds::Cr;
    bool passOverEndMarks = false;
    // Reading, while open: lone LFs are read as CRs; the rule is settled
    // (FirstEnd: once the first line end was seen); the last byte read was a CR.
    bool lfEnds = false;
    bool endsSettled = true;
    bool lastReadCr = false;
    platform::FileId file = -1;
    int32_t position = 0;  // reading: next byte; writing: bytes collected
    int32_t filled = 0;    // reading: bytes in the buffer
    // Writing a file from its start: the bytes it has taken; -1 where the
    // place of the next write is not known (appending, a device, a stream).
    int64_t handed = -1;
    // Reading: the place in the file of the byte after the buffered ones.
    int64_t fetched = 0;
    // Its own storage, or another handle's (see ShareTextBuffer).
    uint8_t* buffer = storage;
    alignas(kWholePages ? kPageSize : 1) uint8_t storage[kTextBufferSize];

    TextHandle() = default;
    TextHandle(const TextHandle&) = delete;
    TextHandle& operator=(const TextHandle&) = delete;
};

// f works in the storage of `with` from now on: for two handles that are
// never open at the same time, so that a run touches fewer pages of memory
// (the first touch of each costs a run more than its use).
inline void ShareTextBuffer(TextHandle& f, TextHandle& with) {
    f.buffer = with.storage;
}

// f is to be read as the callers log arrives: copied to Linux with LF line
// ends, or holding a byte 26 an editor or a caller put in the middle of it.
inline void ReadAsCallersLog(TextHandle& f) {
    f.lineEnds = LineEnds::FirstEnd;
    f.passOverEndMarks = true;
}

// A work file of the run is bound with Links::None: never opened, created
// or erased through a symbolic link (see platform/files.h).
void BindFile(TextHandle& f, const ShortText& name, platform::Links links = platform::Links::Usual);
FileStatus OpenTextRead(TextHandle& f);
FileStatus CreateText(TextHandle& f);
// Opens the existing file for writing at its end; a byte 26 among its last
// 128 bytes cuts the file there, so new text replaces a closing Ctrl-Z.
FileStatus AppendText(TextHandle& f);
FileStatus CloseText(TextHandle& f);
FileStatus EraseFile(TextHandle& f);
// The closed file f is bound to takes the place of `to`, whole, in one step
// where the system allows (see FileReplace in platform/files.h).
FileStatus ReplaceFile(TextHandle& f, const ShortText& to);
// At a stop, for a file that is only a step on the way to another: closed
// without handing over its collected bytes, and erased; failures are ignored.
void DiscardFile(TextHandle& f);

FileStatus ReadTextLine(TextHandle& f, ShortText& line);
FileStatus ReadTextChars(TextHandle& f, ShortText& text, int count);
// Any byte, 26 included; at the physical end 26 again and again.
FileStatus ReadTextChar(TextHandle& f, uint8_t& byte);
FileStatus ReadTextInteger(TextHandle& f, int16_t& value);
FileStatus TextEof(TextHandle& f, bool& atEnd);
// Passes over the rest of the current line without keeping it.
FileStatus SkipTextLine(TextHandle& f);
// The same, count times over.
FileStatus SkipTextLines(TextHandle& f, int64_t count);
// Reading: the size of the file, and a move to `place` bytes from its start
// (past the end: at the end), for phases that know where a line begins;
// a place among the buffered bytes is reached without a call.
FileStatus TextFileSize(TextHandle& f, int64_t& size);
FileStatus SeekText(TextHandle& f, int64_t place);

// Block reading, for phases that scan many lines: the unread bytes in the
// buffer, at least want of them (want <= kTextBufferSize) unless the file
// ends first. Nothing is consumed and nothing is interpreted: the bytes may
// hold CR, LF and 26 alike. They stay valid until the next operation on f.
// last is true when the file holds nothing after them.
FileStatus PeekTextBytes(TextHandle& f, int32_t want, const uint8_t*& bytes, int32_t& count,
                         bool& last);
// Moves past count of the bytes PeekTextBytes gave.
void ConsumeTextBytes(TextHandle& f, int32_t count);
// Where in the file the first of the bytes PeekTextBytes gives stands.
inline int64_t PeekedPlace(const TextHandle& f) {
    return f.fetched - (f.filled - f.position);
}

FileStatus WriteText(TextHandle& f, const ShortText& text);
FileStatus WriteTextBytes(TextHandle& f, const uint8_t* bytes, int32_t count);
FileStatus WriteTextLine(TextHandle& f, const ShortText& text);
FileStatus WriteTextLine(TextHandle& f);
FileStatus WriteTextChar(TextHandle& f, uint8_t byte);
// Writing in place, for phases that write many lines: room for count bytes
// (count <= kTextBufferSize) after those the handle has collected, handing
// them over first when too few are free. The caller fills the room, then
// CommitTextBytes takes count bytes of it as one write operation.
// Inline for the common case (room in the buffer, no device); the rest
// goes to the slow forms.
FileStatus ReserveTextBytesSlowly(TextHandle& f, int32_t count, uint8_t*& room);
inline FileStatus ReserveTextBytes(TextHandle& f, int32_t count, uint8_t*& room) {
    if (f.mode != HandleMode::Writing || kTextBufferSize - f.position < count)
        return ReserveTextBytesSlowly(f, count, room);
    room = f.buffer + f.position;
    return {};
}
FileStatus CommitTextBytesSlowly(TextHandle& f, int32_t count);
inline FileStatus CommitTextBytes(TextHandle& f, int32_t count) {
    if (f.device) return CommitTextBytesSlowly(f, count);
    f.position += count;
    return {};
}

// Whether the name is there to be opened for reading. A directory and the
// empty name are not; only a missing file or directory means "not there":
// any other failure of the look is a failure, so that no caller takes a file
// it could not look at for an absent one.
FileStatus FileExists(const ShortText& name, bool& exists,
                      platform::Links links = platform::Links::Usual);
// Appends to the file the handle is bound to when it exists, else creates
// it; a file another program creates in between is appended to, not emptied.
FileStatus AppendOrCreate(TextHandle& f);

}  // namespace zephr
