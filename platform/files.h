// The file system as the program needs it, in DOS terms. Names come in as
// the program holds them (backslash paths, any case); each platform maps
// them onto its own. Every call returns an IoStatus (io_status.h): 0 or a
// DOS error code; native error numbers are translated inside the platform
// and nowhere else.
// A name that begins with a drive letter the platform has no folder for
// fails every call with kInvalidDrive (POSIX: see Resolve in posix/files.cpp).
#pragma once

#include <stdint.h>

#include "platform/io_status.h"

namespace zephr::platform {

using FileId = intptr_t;  // a descriptor, a handle: whatever the platform uses
using FilePosition = int64_t;

// Append: reading and writing, and every FileAppend goes to the end of the
// file as it stands at that write, so that the bytes another program added
// in between are never overwritten.
enum class Access : uint8_t { ReadOnly, Append };

// A symbolic link where a file is named, or a folder on the way to it
// (POSIX). Usual: a link is followed only when it belongs to the user the
// run runs as or to root, and a file is never created at the end of one.
// None: the run's own work files, never opened, created or erased through a
// link. Sysop: the sysop's own files beside the program (ZEPHR.CFG, the
// templates), read as Usual; a run as root reads them only while no other
// account can change them (kNotRootsOwn). A link refused fails the call with
// kLinkRefused, before any byte goes through it. Windows and DOS give the
// program no links to follow.
// Whatever is read (Access::ReadOnly), and the work files, must be plain
// files: a pipe, a device or a socket there fails the call with
// kNotPlainFile, at once, never waiting on it.
enum class Links : uint8_t { Usual, None, Sysop };

// The name is `length` bytes, not NUL-terminated; an empty name is not a file.
IoStatus FileOpen(const uint8_t* name, int length, Access access, FileId* file,
                  Links links = Links::Usual);
// Creates the file, or empties the existing one, open for reading and writing.
IoStatus FileCreate(const uint8_t* name, int length, FileId* file, Links links = Links::Usual);
// Opens the file as Access::Append, creating it empty when it is missing; a
// file that appeared since it was looked for keeps its bytes.
IoStatus FileCreateForAppend(const uint8_t* name, int length, FileId* file);

// Whether the file is there to be opened for reading, without changing it
// and without ever waiting (a pipe with no writer does not hold it up):
// 0 when it is; kFileNotFound or kPathNotFound when it, or a directory on
// its path, is not there (a directory where the file is named counts as
// missing); any other code when the look itself failed (kInvalidDrive
// too: a drive with no folder behind it tells nothing about the file).
IoStatus FileFind(const uint8_t* name, int length, Links links = Links::Usual);
IoStatus FileClose(FileId file);
IoStatus FileDelete(const uint8_t* name, int length, Links links = Links::Usual);
// The file `from` takes the place of `to`, in the same folder, replacing
// the file there: in one step where the system has one (POSIX, Windows), so
// that a reader opens the old file or the new one, never a part; DOS, which
// has none, erases `to` first. A `to` that is read-only or a directory is
// kAccessDenied, and on POSIX a link there is kLinkRefused: the link would
// be replaced, not its target.
IoStatus FileReplace(const uint8_t* from, int fromLength, const uint8_t* to, int toLength);

// Reads up to `capacity` bytes; *got is 0 at the physical end.
IoStatus FileRead(FileId file, uint8_t* into, int32_t capacity, int32_t* got);
// Writes all bytes or reports how many went (*put); fewer is a full disk.
IoStatus FileWrite(FileId file, const uint8_t* from, int32_t count, int32_t* put);
// The same at the end of a file opened with Access::Append.
IoStatus FileAppend(FileId file, const uint8_t* from, int32_t count, int32_t* put);
IoStatus FileSize(FileId file, FilePosition* size);
IoStatus FileSeek(FileId file, FilePosition position);
// Cuts the file at the current position.
IoStatus FileTruncate(FileId file);

// The byte that runs of every platform lock for their turn, length 1:
// far beyond anything the locked file holds, and below 0x40000000, since a
// DOS emulator folds offsets with bit 30 or 31 set before it passes a lock
// to the host. wine, Samba and the DOS emulators map a lock on it onto a
// POSIX byte-range lock on the same byte, where a Linux run meets it.
inline constexpr uint32_t kCommonLockByte = 0x3FFFFFF0;

// Opens a file for FileTryLock, for reading and writing, though nothing is
// ever written through it: a write lock needs that on POSIX, and wine,
// Samba and the DOS emulators make a lock on a read-only handle a shared
// one, which keeps nobody out. A file that may not be written is never
// opened for reading instead, so that every platform's run locks the same
// file: *refused is true when the opening itself was refused so (a
// read-only file, a read-only disk), false for any other failure, a failed
// look on the way included.
// Without make, an existing file, the sysop's own (Links::Sysop): ZEPHR.CFG.
// With make, a work file (Links::None, a plain file), made empty when it
// is missing and never emptied when it is there: ZEPHR.LCK.
IoStatus FileOpenForLock(const uint8_t* name, int length, bool make, FileId* file, bool* refused);

// An exclusive lock on the common byte of a file opened by FileOpenForLock,
// which the system releases when the process ends, however it ends, and
// keeps while other handles of the same file are opened and closed. 0 when
// taken; kLockViolation while another process holds it; kInvalidFunction
// where the file system has no locks; any other code when the call failed.
// Never waits.
IoStatus FileTryLock(FileId file);

// *device is true for a character device (a terminal, the null device)
// rather than a disk file; a failed question is a failure like any other.
IoStatus FileIsDevice(FileId file, bool* device);

// Whether a run could write the file, told by looks alone, nothing written:
// 0 when it is there and may be written, or is missing in a folder that
// takes new files; otherwise the code the write would stop with
// (kPathNotFound for a missing folder, kAccessDenied for a read-only file,
// a directory, or a folder that takes no new file). With folder, the name
// is a directory that must be there and take new files. Not on DOS
// (kInvalidFunction), whose build has no command line to ask for it.
IoStatus WriteLook(const uint8_t* name, int length, bool folder);

// For a name on a drive the platform finds under a folder of the host's
// (POSIX: the ZEPHR_DRIVE_ settings), what was tried, as a sysop would look
// for it: "ZEPHR_DRIVE_C=/srv/c: /srv/c/BBS/MWORK/CALLERS.LOG", at most
// capacity bytes. 0 for any other name, and where drives are the system's own.
int32_t DescribeDriveName(const uint8_t* name, int length, uint8_t* into, int32_t capacity);

// For a file that is there and belongs to another user than the one the
// run runs as (POSIX: one a run as root left behind), that user's name, at
// most capacity bytes; 0 for any other file, and where files have no owner.
int32_t OtherOwnerName(const uint8_t* name, int length, uint8_t* into, int32_t capacity);

FileId StandardInput();
FileId StandardOutput();

// The current directory becomes `directory`, a NUL-terminated name in the
// platform's own form as a command line gives it, not a DOS name. One that
// is not there, or is not a directory, is kPathNotFound. Not on DOS
// (kInvalidFunction), whose build reads no command line.
IoStatus ChangeDirectory(const char* directory);

}  // namespace zephr::platform
