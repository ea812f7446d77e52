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
    if (line.check) zephr::RunCheck();
    zephr::RunZephr();
}
#else
// The freestanding DOS build is started with no command line: the words a
// batch file passes are left alone, as they always were.
int main() {
    zephr::platform::StartProcess();
    zephr::RunZephr();
}
#endif
