// The command line of the POSIX and Windows builds. With no argument the
// program does its run, as the DOS build always does; the few options are
// for sysops at a prompt and for cron and service units.
#pragma once

#include <stdint.h>

namespace zephr {

enum class Request : uint8_t { Run, Help, Version, Misuse };

struct CommandLine {
    Request request = Request::Run;
    const char* directory = nullptr;  // -C: where to run, or nullptr
    bool check = false;               // --check: look at everything, touch nothing
    bool full = false;                // --full: the callers log from its first byte
    const char* complaint = nullptr;  // Misuse: what is wrong, in words
    const char* argument = nullptr;   // Misuse: the argument concerned, or nullptr
};

// The status of a command line that is not understood (EX_USAGE).
inline constexpr int kExitMisuse = 64;

// arguments: those after the program's name. slashHelp: "/?" asks for the
// usage too, as on Windows. Read from the left; help and version are
// answered as soon as they come, a misuse as soon as it does.
CommandLine ParseCommandLine(int count, const char* const* arguments, bool slashHelp);

// Answers help, version and misuse on the standard streams and ends the
// process; enters the directory of -C, or ends with its code and a line on
// standard error when it cannot. Returns when the run is to go on.
void FollowCommandLine(const CommandLine& line, bool slashHelp);

}  // namespace zephr
