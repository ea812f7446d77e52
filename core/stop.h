// The single stop of the run: any failed file operation ends the process
// with its code as exit status and a message on the standard output.
#pragma once

#include "core/io_status.h"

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

// Ends the run when status failed: bytes already written to open files are
// handed to the file system, then "Runtime error NNN at F:L." goes out.
void StopOnIoError(IoStatus status, CallSite site = CallSite::Here());

// The user broke the run: the break is shown (see SetBreakEcho), written
// bytes are handed over, and the process ends with status 255.
[[noreturn]] void StopForBreak();

// How a break shows itself; the run sequence points it at the console.
void SetBreakEcho(void (*echo)());

}  // namespace zephr
