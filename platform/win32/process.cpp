#include "platform/process.h"

#include <windows.h>

#include <stdlib.h>

#include "platform/at_end.h"
#include "platform/terminal.h"

namespace zephr::platform {

namespace {

volatile LONG gBreakNoted = 0;

// Ctrl-C and Ctrl-Break are noted; the run acts on them after its next console write.
BOOL WINAPI NoteBreak(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&gBreakNoted, 1);
    return TRUE;
}

}  // namespace

void StartProcess() {
    SetConsoleCtrlHandler(NoteBreak, TRUE);
    // Device errors fail the call with a code instead of asking on the screen.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool TakeBreak() { return InterlockedExchange(&gBreakNoted, 0) != 0; }

bool BreakPending() { return gBreakNoted != 0; }

void EndProcess(int status) {
    RunAtEnd();
    CloseTerminal();
    ExitProcess(static_cast<UINT>(status));
}

const char* TestSetting(const char* name) { return getenv(name); }

}  // namespace zephr::platform
