// The file system as the program needs it, in DOS terms. Names come in as
// the program holds them (backslash paths, any case); each platform maps
// them onto its own. Every call returns 0 or an error code of core/io_status.h;
// native error numbers are translated inside the platform and nowhere else.
// A name that begins with a drive letter the platform has no folder for
// fails every call with kInvalidDrive (POSIX: see Resolve in posix/files.cpp).
#pragma once

#include <stdint.h>

namespace zephr::platform {

using FileId = intptr_t;  // a descriptor, a handle: whatever the platform uses
using FilePosition = int64_t;

// Append: reading and writing, and every FileAppend goes to the end of the
// file as it stands at that write, so that the bytes another program added
// in between are never overwritten.
enum class Access : uint8_t { ReadOnly, Append };

// The name is `length` bytes, not NUL-terminated; an empty name is not a file.
[[nodiscard]] int FileOpen(const uint8_t* name, int length, Access access, FileId* file);
// Creates the file, or empties the existing one, open for reading and writing.
[[nodiscard]] int FileCreate(const uint8_t* name, int length, FileId* file);
// Opens the file as Access::Append, creating it empty when it is missing; a
// file that appeared since it was looked for keeps its bytes.
[[nodiscard]] int FileCreateForAppend(const uint8_t* name, int length, FileId* file);

// Whether the file is there to be opened for reading, without changing it
// and without ever waiting (a pipe with no writer does not hold it up):
// 0 when it is; kFileNotFound or kPathNotFound when it, or a directory on
// its path, is not there (a directory where the file is named counts as
// missing); any other code when the look itself failed (kInvalidDrive
// too: a drive with no folder behind it tells nothing about the file).
[[nodiscard]] int FileLook(const uint8_t* name, int length);
[[nodiscard]] int FileClose(FileId file);
[[nodiscard]] int FileDelete(const uint8_t* name, int length);

// Reads up to `capacity` bytes; *got is 0 at the physical end.
[[nodiscard]] int FileRead(FileId file, uint8_t* into, int32_t capacity, int32_t* got);
// Writes all bytes or reports how many went (*put); fewer is a full disk.
[[nodiscard]] int FileWrite(FileId file, const uint8_t* from, int32_t count, int32_t* put);
// The same at the end of a file opened with Access::Append.
[[nodiscard]] int FileAppend(FileId file, const uint8_t* from, int32_t count, int32_t* put);
[[nodiscard]] int FileSize(FileId file, FilePosition* size);
[[nodiscard]] int FileSeek(FileId file, FilePosition position);
// Cuts the file at the current position.
[[nodiscard]] int FileTruncate(FileId file);
// Copies count bytes of `from`, `at` bytes into it, to `to` at its current
// place, which moves on past them; the place of `from` stays where it was.
// The system copies from file to file where it can; elsewhere, and where
// it cannot for these two files, the bytes are read and written. *put is
// how many went, count unless the call failed (a copy that takes nothing
// while bytes are left is a full disk, as for FileWrite).
[[nodiscard]] int FileCopyRange(FileId from, FilePosition at, FileId to, int32_t count, int32_t* put);

// An exclusive lock on the open file that the system releases when the
// process ends, however it ends. 0 when taken; kLockViolation while another
// process holds it; kInvalidFunction where the file system has no locks;
// any other code when the call failed. Never waits.
[[nodiscard]] int FileTryLock(FileId file);

// *device is true for a character device (a terminal, the null device)
// rather than a disk file; a failed question is a failure like any other.
[[nodiscard]] int FileIsDevice(FileId file, bool* device);

FileId StandardInput();
FileId StandardOutput();

// The current directory becomes `directory`, a NUL-terminated name in the
// platform's own form as a command line gives it, not a DOS name. One that
// is not there, or is not a directory, is kPathNotFound. Not on DOS, whose
// build reads no command line.
[[nodiscard]] int ChangeDirectory(const char* directory);

}  // namespace zephr::platform
