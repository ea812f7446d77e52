// TextHandle: a text file bound to a name, read or written through its own
// buffer. Lines end at CR (a LF right after it belongs to the line end); for
// reading, a file ends at its first byte 26 or its physical end. An empty
// bound name stands for the standard input or output.
#pragma once

#include <stdint.h>

#include "core/file_status.h"
#include "core/names.h"
#include "core/short_text.h"
#include "core/text_state.h"
#include "platform/files.h"
#include "platform/io_status.h"
#include "platform/limits.h"

namespace zephr {

// f works in the storage of `with` from now on: for two handles that are
// never open at the same time, so that a run touches fewer pages of memory
// (the first touch of each costs a run more than its use).
inline void ShareTextBuffer(TextHandle& f, TextHandle& with) {
    f.buffer = with.buffer;
    f.capacity = with.capacity;
}

// f works in `room` of size bytes from now on, in place of its own storage:
// on DOS a larger one for a file read or written in bulk, where each call to
// the system costs as much as moving a thousand bytes.
inline void GiveTextRoom(TextHandle& f, uint8_t* room, int32_t size) {
    f.buffer = room;
    f.capacity = size;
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
// Opens the existing file for writing with its first `place` bytes kept and
// the rest cut off; what is written follows them.
FileStatus CutAndAppendText(TextHandle& f, int64_t place);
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

// Reading, for a phase that must stop at a place and then go on: the file
// ends at `end` for every reader from now on, or at its physical end again
// (end -1). The bytes already buffered stay; a limit only holds back reads.
void EndTextReadAt(TextHandle& f, int64_t end);
// Reading from `place` on, as if the bytes before it had been read: the
// next read starts there, and the text rules see nothing before it (no end
// mark passed over, no line end settled). For a handle just opened.
FileStatus StartTextReadAt(TextHandle& f, int64_t place);
// The line ends of the file as an earlier reading found them (FirstEnd
// settled), for a reading that starts past its first line end.
inline void SettleLineEnds(TextHandle& f, bool lfEnds) {
    f.lfEnds = lfEnds;
    f.endsSettled = true;
}
// Writing a file from its start: the place the next byte lands.
inline int64_t TextWritten(const TextHandle& f) {
    return f.handed + f.position;
}

// Block reading, for phases that scan many lines: the unread bytes in the
// buffer, at least want of them (want <= f.capacity) unless the file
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
// (count <= f.capacity) after those the handle has collected, handing
// them over first when too few are free. The caller fills the room, then
// CommitTextBytes takes count bytes of it as one write operation.
// Inline for the common case (room in the buffer, no device); the rest
// goes to the slow forms.
FileStatus ReserveTextBytesSlowly(TextHandle& f, int32_t count, uint8_t*& room);
inline FileStatus ReserveTextBytes(TextHandle& f, int32_t count, uint8_t*& room) {
    if (f.mode != HandleMode::Writing || f.capacity - f.position < count)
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
