#include "platform/common/process_end.h"

#include "platform/limits.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace zephr::platform {

namespace {

void (*gAtEnd[kMaxEndFunctions])() = {};
int gAtEndCount = 0;

// Last given first; each runs once.
void RunAtEnd() {
    while (gAtEndCount > 0) gAtEnd[--gAtEndCount]();
}

}  // namespace

void CallAtEnd(void (*function)()) {
    for (int i = 0; i < gAtEndCount; ++i)
        if (gAtEnd[i] == function) return;
    // More functions than the table holds, which no input can bring about:
    // one would not run.
    if (gAtEndCount == kMaxEndFunctions) __builtin_trap();
    gAtEnd[gAtEndCount++] = function;
}

void EndProcess(int status) {
    RunAtEnd();
    CloseTerminal();
    ExitAfterTerminal(status);
}

}  // namespace zephr::platform
