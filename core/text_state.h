// What a text handle holds: the state that its text rules
// (core/text_handle.cpp) and its buffer (core/text_buffer.cpp) share. Users
// of a handle include core/text_handle.h, which gives the operations.
#pragma once

#include <stdint.h>

#include "core/short_text.h"
#include "platform/files.h"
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
    // Reading, while open: the text rules' say over the bytes that just came
    // into the buffer, from `from` to its end; nullptr where they take the
    // bytes as they come. The rules give it when they open the file.
    void (*shapeArrival)(TextHandle& f, int32_t from) = nullptr;
    platform::FileId file = -1;
    int32_t position = 0;  // reading: next byte; writing: bytes collected
    int32_t filled = 0;    // reading: bytes in the buffer
    // Writing a file from its start: the bytes it has taken; -1 where the
    // place of the next write is not known (appending, a device, a stream).
    int64_t handed = -1;
    // Reading: the place in the file of the byte after the buffered ones.
    int64_t fetched = 0;
    // Reading: the file seems to end at this place; -1 for its physical end.
    int64_t readEnd = -1;
    // Its own storage, a larger room or another handle's (see GiveTextRoom
    // and ShareTextBuffer in core/text_handle.h), and how many bytes it holds.
    uint8_t* buffer = storage;
    int32_t capacity = kTextBufferSize;
    alignas(kWholePages ? kPageSize : 1) uint8_t storage[kTextBufferSize];

    TextHandle() = default;
    TextHandle(const TextHandle&) = delete;
    TextHandle& operator=(const TextHandle&) = delete;
};

// Whether the handle moves whole pages: its buffer, its own or a room
// given to it, holds four at least, so a full one always reaches a boundary.
inline bool MovesWholePages(const TextHandle& f) {
    return kWholePages && f.capacity >= 4 * kPageSize;
}

}  // namespace zephr
