// A file read as plain bytes, with no line or end-mark rules (the user file).
#pragma once

#include <stdint.h>

#include "core/file_status.h"
#include "core/short_text.h"
#include "platform/files.h"
#include "platform/io_status.h"

namespace zephr {

struct ByteFile {
    ShortText name;  // as opened, for a stop to name
    platform::FileId file = -1;
    bool open = false;
};

FileStatus OpenByteFile(ByteFile& f, const ShortText& name,
                        platform::Links links = platform::Links::Usual);
// The user file, opened as OpenByteFile does: where a test may hold the run
// (platform::HoldForTest).
FileStatus OpenUserFile(ByteFile& f, const ShortText& name);
// Fills up to capacity bytes; fewer only at the physical end (*got 0 there).
FileStatus ReadBytes(ByteFile& f, uint8_t* into, int32_t capacity, int32_t& got);
// One read: fewer than capacity where the file has no more at hand.
FileStatus ReadSomeBytes(ByteFile& f, uint8_t* into, int32_t capacity, int32_t& got);
FileStatus CloseByteFile(ByteFile& f);
FileStatus ByteFileSize(ByteFile& f, int64_t& size);
// The next read starts `place` bytes from the file's start.
FileStatus SeekByteFile(ByteFile& f, int64_t place);

// Opened for TryLockByteFile and nothing else (platform::FileOpenForLock):
// for writing too, though nothing is written; with make, made when missing.
// refused tells a file that may not be written from any other failure.
FileStatus OpenByteFileForLock(ByteFile& f, const ShortText& name, bool make, bool& refused);

// An exclusive lock on the file opened for it, held until the process ends,
// which releases it however it ends. taken is false while another process
// holds it; a file system without locks counts as taken, as there is
// nobody to take turns with there.
FileStatus TryLockByteFile(ByteFile& f, bool& taken);

}  // namespace zephr
