// Zephrandolin: rebuilds the "last callers" bulletins of a board from its
// callers log and reports on the most recent caller. No input; with no
// argument it does its run, as from the board's after-call batch.
#include "app/run.h"
#include "platform/process.h"

#if __STDC_HOSTED__
#include "app/check.h"
#include "app/command_line.h"

// "/?" is how programs of the platform are asked for their usage.
#ifdef _WIN32
constexpr bool kSlashHelp = true;
#else
constexpr bool kSlashHelp = false;
#endif

int main(int argc, char** argv) {
    zephr::platform::StartProcess();
    const zephr::CommandLine line = zephr::ParseCommandLine(argc - 1, argv + 1, kSlashHelp);
    zephr::FollowCommandLine(line, kSlashHelp);
    if (line.check) zephr::RunCheck(line.full);
    zephr::RunZephr(line.full);
}
#else
#ifndef ZEPHR_VERSION
#error "the build gives ZEPHR_VERSION, the project's version"
#endif

// The DOS build's options: "/?" gets this text from the start-up, which
// ends with 0 before anything is touched; "/F" reads the whole callers log.
// Any other word a batch file passes is left alone, as it always was. The text stays in the code
// segment, since the data segment is full; DOS ends it at the $.
extern "C" [[gnu::section(".text.usage")]] const char zephr_dos_usage[] =
    "ZEPHR " ZEPHR_VERSION
    " rebuilds the last-callers bulletins of the board whose ZEPHR.CFG\r\n"
    "is in the current directory, and reports on its most recent caller.\r\n"
    "\r\n"
    "  ZEPHR        the run, in the directory of ZEPHR.CFG and the templates\r\n"
    "  ZEPHR /F     the same, reading the whole callers log, not only what came\r\n"
    "               since the last run\r\n"
    "  ZEPHR /?     this text; no file is touched\r\n"
    "\r\n"
    "ERRORLEVEL 0 done, 8 too little free memory, 255 broken off by Ctrl-Break;\r\n"
    "any other: a file operation failed, with the DOS error code. See ZEPHR.DOC.\r\n$";

int main() {
    zephr::platform::StartProcess();
    zephr::RunZephr(zephr::platform::CommandSwitchGiven('F'));
}
#endif
