// The single stop of the run: any failed file operation ends the process
// with its code as exit status, a message on the standard output and one
// line in words on standard error for the sysop.
#pragma once

#include "core/file_status.h"
#include "core/short_text.h"
#include "platform/io_status.h"
#include "platform/limits.h"

namespace zephr {

// Where a checked call stands in the source; filled in at the call site.
struct CallSite {
    const char* function;
    int line;
    static constexpr CallSite Here(const char* function = __builtin_FUNCTION(),
                                   int line = __builtin_LINE()) {
        return CallSite{function, line};
    }
};

// What a stop does first, given by the parts that hold written bytes:
// hands them to the file system, ignoring failures. A flush given again
// still runs once; the stop knows nothing of what they flush.
void FlushAtStop(void (*flush)());

// Ends the run when status failed: bytes already written to open files are
// handed to the file system, then "Runtime error NNN at F:L." goes out on
// the standard output, and on standard error the file the status was on
// (by the name the file system was given, its first 79 characters), after
// role where one is given ("the template "), where the name alone would
// leave the sysop guessing. The test stands inline, so that a success costs
// no call on the hot paths.
[[noreturn]] void StopWithIoError(FileStatus status, CallSite site, const char* role = nullptr);
inline void StopOnIoError(FileStatus status, CallSite site = CallSite::Here()) {
    if (status.Failed()) StopWithIoError(status, site);
}
inline void StopOnIoError(FileStatus status, const char* role, CallSite site = CallSite::Here()) {
    if (status.Failed()) StopWithIoError(status, site, role);
}
// The same for a file no operation failed on: the cause says in words what
// the code alone would not.
[[noreturn]] void StopForCause(IoStatus status, const ShortText& name, const char* cause,
                               CallSite site = CallSite::Here());

// The user broke the run: the break is shown (see SetBreakEcho), written
// bytes are handed over, and the process ends with status 255.
[[noreturn]] void StopForBreak();

// How a break shows itself; the run sequence points it at the console.
void SetBreakEcho(void (*echo)());

// The exit status a stop with the code ends with: the run's own codes as
// the DOS ones they stand for (a link refused is access denied).
int ExitCodeOf(int code);

// A code in words for the sysop: "access denied", "disk full".
const char* CodeWords(int code);

// One line for the sysop on standard error: "zephr: " and what is added to
// it, in one write with the platform's line end. Control bytes of a name
// show as '?', so that the line stays one line; what does not fit is cut.
// On DOS nothing goes out, as standard error is the screen there.
class ErrorLine {
  public:
    ErrorLine();
    ErrorLine& Add(const char* words);
    ErrorLine& Add(const uint8_t* bytes, int32_t count);
    ErrorLine& Add(const ShortText& text) { return Add(text.Bytes(), text.Length()); }
    // In the platform's own form; "the current directory" when it cannot be told.
    ErrorLine& AddCurrentDirectory();
    // A file's name and where it was tried: a relative name with the folder
    // it was taken in, "BBS\LAST.ANS (in /srv/bbs/zephr)"; a name on a
    // drive with its setting and the host path, "C:\BBS\X (ZEPHR_DRIVE_C=
    // /srv/c: /srv/c/BBS/X)". Only its first 79 characters count.
    ErrorLine& AddNameTried(const uint8_t* name, int32_t length);
    ErrorLine& AddNameTried(const ShortText& name);
    // What a log that gave no call is: its name tried, its size and the
    // likely causes.
    ErrorLine& AddNoCallIn(const ShortText& log, int64_t size);
    // For a file the run was refused: ", it belongs to root (a run as root
    // made it?)" when another user owns it, nothing otherwise.
    ErrorLine& AddOtherOwner(const uint8_t* name, int32_t length);
    // Whether a name added was on a drive with a setting behind it.
    bool NamedByDriveSetting() const { return byDriveSetting_; }
    void Send() const;
    // For a stop, a halt or a warning: at once; at a terminal, after it is
    // put back below the screen (see platform::KeepStandardErrorLine), so
    // that the line neither lands inside the screen nor goes unseen.
    void SendToSysop() const;
    // The words alone, without "zephr: ", on standard output: a line of the check.
    void Report() const;

  private:
    uint8_t bytes_[kErrorLineCapacity];
    int32_t length_ = 0;
    bool byDriveSetting_ = false;
};

}  // namespace zephr
