// Result of a file operation: 0 or the run-time error code that ends the
// run. The platform's file calls give it, and the core hands it on as it is.
#pragma once

#include <stdint.h>

namespace zephr {

enum IoCode : int16_t {
    kIoOk = 0,
    kInvalidFunction = 1,  // the system does not offer the call (file locks on plain DOS)
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    // DOS's number for a drive that is not there: a name whose drive letter
    // stands for no folder (POSIX, where drives are mapped by settings). A
    // stop reports it as path not found, as DOS does for such a name.
    kInvalidDrive = 15,
    kLockViolation = 33,  // another process holds the lock
    // Not a DOS code: a symbolic link stands where the file is named and
    // may not be followed (see Links in files.h). A stop reports it as
    // access denied, with words of its own.
    kLinkRefused = 99,
    // Not DOS codes either, both reported as access denied: a pipe, a device
    // or a socket stands where a plain file is read or a work file written;
    // a run as root finds a file of the sysop's that another account can
    // change (see Links in files.h).
    kNotPlainFile = 98,
    kNotRootsOwn = 97,
    kDiskWriteError = 101,
    kFileNotOpen = 103,
    kFileNotOpenForInput = 104,
    kFileNotOpenForOutput = 105,
    kInvalidNumericFormat = 106,
    kWriteProtected = 150,
    kDriveNotReady = 152,
    kGeneralFailure = 162,
    // Not an error code of its own: the user broke the run during a file operation.
    kUserBreak = 255,
};

class [[nodiscard]] IoStatus {
  public:
    constexpr IoStatus() = default;
    constexpr IoStatus(int code) : code_(static_cast<int16_t>(code)) {}  // NOLINT: codes convert
    constexpr int Code() const { return code_; }
    constexpr bool Failed() const { return code_ != kIoOk; }

  private:
    int16_t code_ = kIoOk;
};

}  // namespace zephr
