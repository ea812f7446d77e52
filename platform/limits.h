// The fixed capacities of the program, each once, with its reason: the
// buffers, the tables of things registered for a stop or the end, and the
// names. None grows at run time. The DOS build makes the two buffers
// smaller (cmake/dos.cmake): its data and its stack share one 64 KiB segment.
#pragma once

#include <stdint.h>

#ifndef ZEPHR_TEXT_BUFFER_SIZE
// Every written byte reaches the file system at a stop as well, so the size
// is not visible in any file; large blocks keep big logs cheap to stream.
// Measured: 64 KiB is slower on ext4, 256 KiB and 1 MiB gain nothing on big
// logs and cost small runs the first touch of more pages.
#define ZEPHR_TEXT_BUFFER_SIZE 131072
#endif

#ifndef ZEPHR_USER_RECORDS_PER_READ
// Whole records of the user file per read: a large user file in few reads.
#define ZEPHR_USER_RECORDS_PER_READ 64
#endif

#ifndef ZEPHR_BULK_TEXT_BUFFER_SIZE
#define ZEPHR_BULK_TEXT_BUFFER_SIZE 0
#endif

#ifndef ZEPHR_NAME_LIMIT
// Linux and Windows take a whole text as a name; DOS sets its own 79.
#define ZEPHR_NAME_LIMIT 255
#endif

namespace zephr {

// The buffer of each text handle.
inline constexpr int32_t kTextBufferSize = ZEPHR_TEXT_BUFFER_SIZE;

// The rooms of the callers log and the session file where they are larger
// than a handle's own buffer, 0 where that serves: on DOS each call to the
// system costs as much as moving a thousand bytes, so the two files the run
// moves in bulk take few and large ones.
inline constexpr int32_t kBulkTextBufferSize = ZEPHR_BULK_TEXT_BUFFER_SIZE;

// The user file's records (of 256 bytes) taken by one read.
inline constexpr int32_t kUserRecordsPerRead = ZEPHR_USER_RECORDS_PER_READ;

// Text handles open at the same time, each known to the stop, which hands
// their collected bytes over. The program has 14 handles, not all open at
// once; a handle beyond the table would lose its bytes at a stop, so
// opening it is a trap instead.
inline constexpr int kMaxOpenTextHandles = 24;

// Functions run when the process ends (platform/process.h). The console's
// screen dump and the erasing of a JSON file left half-made are the two
// today; one more than the table holds is a trap.
inline constexpr int kMaxEndFunctions = 4;

// The longest name the platform is handed: DOS's longest path there, a
// whole text elsewhere. A configured name longer than that stops the run
// (see app/config.h): cut, it would name another file.
inline constexpr int kNameLimit = ZEPHR_NAME_LIMIT;

// A name as DOS and Windows take it, NUL-terminated: a name of kNameLimit
// characters fits, and so does the longer one a test gives for its screen dump.
inline constexpr int kDosNameBufferSize = kNameLimit < 128 ? 128 : kNameLimit + 1;

// POSIX: a resolved name is the folder of its drive, as long as any path the
// system takes (PATH_MAX on Linux), and the name after it, each component
// replaced by one of the same length.
inline constexpr int kDriveFolderLimit = 4096;
inline constexpr int kResolvedNameRoom = 512;
inline constexpr int kResolvedPathCapacity = kDriveFolderLimit + kResolvedNameRoom;

// The current directory as a line for the sysop tells it (POSIX).
inline constexpr int kCurrentDirectoryCapacity = 4096;

// One line for the sysop on standard error: a name, a cause and the stop
// message fit several times over; what does not fit is cut.
inline constexpr int32_t kErrorLineCapacity = 1024;

// The text of one test setting on DOS, copied out of the environment block.
inline constexpr int kTestSettingCapacity = 128;

static_assert(kNameLimit < kDosNameBufferSize, "a whole name and its NUL");
static_assert(kNameLimit < kResolvedNameRoom, "a whole name after its drive's folder");

}  // namespace zephr
