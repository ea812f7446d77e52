// The file system as the program needs it, in DOS terms. Names come in as
// the program holds them (backslash paths, any case); each platform maps
// them onto its own. Every call returns 0 or an error code of core/io_status.h;
// native error numbers are translated inside the platform and nowhere else.
#pragma once

#include <stdint.h>

namespace zephr::platform {

using FileId = intptr_t;  // a descriptor, a handle: whatever the platform uses
using FilePosition = int64_t;

enum class Access : uint8_t { ReadOnly, ReadWrite };

// The name is `length` bytes, not NUL-terminated; an empty name is not a file.
[[nodiscard]] int FileOpen(const uint8_t* name, int length, Access access, FileId* file);
// Creates the file, or empties the existing one, open for reading and writing.
[[nodiscard]] int FileCreate(const uint8_t* name, int length, FileId* file);
[[nodiscard]] int FileClose(FileId file);
[[nodiscard]] int FileDelete(const uint8_t* name, int length);

// Reads up to `capacity` bytes; *got is 0 at the physical end.
[[nodiscard]] int FileRead(FileId file, uint8_t* into, int32_t capacity, int32_t* got);
// Writes all bytes or reports how many went (*put); fewer is a full disk.
[[nodiscard]] int FileWrite(FileId file, const uint8_t* from, int32_t count, int32_t* put);
[[nodiscard]] int FileSize(FileId file, FilePosition* size);
[[nodiscard]] int FileSeek(FileId file, FilePosition position);
// Cuts the file at the current position.
[[nodiscard]] int FileTruncate(FileId file);

// A character device (a terminal, the null device) rather than a disk file.
bool FileIsDevice(FileId file);

FileId StandardInput();
FileId StandardOutput();

}  // namespace zephr::platform
