// The process around the run: start, user break and end.
#pragma once

namespace zephr::platform {

// Once, before anything else: break handling and the terminal.
void StartProcess();

// True once for each user break (Ctrl-C, Ctrl-Break) noted since the last call.
bool TakeBreak();
// True while a break is noted and not yet taken; costs one load.
bool BreakPending();

// Runs the functions given to AtEnd (last given first), then ends the process.
[[noreturn]] void EndProcess(int status);
void AtEnd(void (*function)());

// The text of an environment setting meant for tests only, or nullptr.
const char* TestSetting(const char* name);

}  // namespace zephr::platform
