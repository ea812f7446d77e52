// The buffer under the text handles, for core/text_handle.cpp and
// core/text_buffer.cpp alone. The buffer moves bytes between the handle and
// the file system in as few calls as it can, whole pages where the file
// allows; the text rules read and write lines on top of it and have their
// say over each read's bytes through the function the handle holds.
#pragma once

#include <stdint.h>

#include "core/bytes.h"
#include "core/file_status.h"
#include "core/text_state.h"
#include "platform/process.h"

namespace zephr::text_buffer {

// What an operation on f gave, for the stop to name f's file.
inline FileStatus OnFile(const TextHandle& f, IoStatus status) {
    return {status, f.name};
}

// Before each call to the file system on a handle's file: a noted break
// ends the operation first.
inline IoStatus BeforeCall() {
    return platform::BreakPending() ? IoStatus(kUserBreak) : IoStatus();
}

inline IoStatus NeedMode(const TextHandle& f, HandleMode mode) {
    if (f.mode == mode) return {};
    return mode == HandleMode::Reading ? kFileNotOpenForInput : kFileNotOpenForOutput;
}

// An open handle is listed, so that a stop hands its collected bytes over.
void ListForStop(TextHandle& f);
void UnlistForStop(TextHandle& f);

// Reading: makes the next byte available unless the physical end is reached.
IoStatus FetchSlowly(TextHandle& f);
inline IoStatus Fetch(TextHandle& f) {
    return f.position < f.filled || f.physicalEnd ? IoStatus() : FetchSlowly(f);
}
inline bool AtPhysicalEnd(const TextHandle& f) {
    return f.position >= f.filled;
}

// Writing: hands the collected bytes over, all of them or those up to the
// file's last page boundary before their end (see Flush in text_buffer.cpp).
enum class FlushPart : uint8_t { All, WholePages };
IoStatus Flush(TextHandle& f, FlushPart part = FlushPart::All);
// Collects the bytes, handing whole pages over each time the buffer fills.
inline IoStatus Put(TextHandle& f, const uint8_t* bytes, int32_t count) {
    while (count > 0) {
        int32_t room = f.capacity - f.position;
        int32_t taken = count < room ? count : room;
        CopyBytes(f.buffer + f.position, bytes, taken);
        f.position += taken;
        bytes += taken;
        count -= taken;
        if (f.position == f.capacity)
            if (IoStatus s = Flush(f, FlushPart::WholePages); s.Failed()) return s;
    }
    return {};
}
// A device sees the bytes of each write operation at its end.
inline IoStatus EndWrite(TextHandle& f) {
    return f.device ? Flush(f) : IoStatus();
}

// The bytes that just came into the buffer, from `from` to its end, as the
// text rules have them (see TextHandle::shapeArrival).
inline void ShapeArrival(TextHandle& f, int32_t from) {
    if (f.shapeArrival != nullptr) f.shapeArrival(f, from);
}

}  // namespace zephr::text_buffer
