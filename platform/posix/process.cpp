#include "platform/process.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/at_end.h"
#include "platform/terminal.h"

namespace zephr::platform {

namespace {

volatile sig_atomic_t gBreakNoted = 0;

void NoteBreak(int) { gBreakNoted = 1; }

}  // namespace

void StartProcess() {
    struct sigaction onBreak = {};
    onBreak.sa_handler = NoteBreak;
    sigemptyset(&onBreak.sa_mask);
    sigaction(SIGINT, &onBreak, nullptr);
    // A file-size limit or a closed pipe must fail the write, not kill the run.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

bool TakeBreak() {
    bool noted = gBreakNoted != 0;
    gBreakNoted = 0;
    return noted;
}

bool BreakPending() { return gBreakNoted != 0; }

void EndProcess(int status) {
    RunAtEnd();
    CloseTerminal();
    _exit(status);
}

const char* TestSetting(const char* name) { return getenv(name); }

}  // namespace zephr::platform
