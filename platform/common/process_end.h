// The end of the process, the same on every platform: EndProcess
// (process.h) runs the functions given to CallAtEnd, puts the terminal
// back, then hands over to the port for its own last steps.
#pragma once

namespace zephr::platform {

// Each port's last steps, once the terminal is put back: the lines kept for
// the sysop below the final screen (POSIX, Windows), then the exit itself.
[[noreturn]] void ExitAfterTerminal(int status);

}  // namespace zephr::platform
