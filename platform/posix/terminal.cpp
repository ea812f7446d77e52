// The screen on a POSIX host. Until a terminal renderer stands here, the
// screen is kept only in the console model and nothing is drawn.
#include "platform/terminal.h"

namespace zephr::platform {

TerminalStart OpenTerminal() { return TerminalStart{1, 1, 7, 0}; }
void TerminalPut(int, int, uint8_t, uint8_t, bool, uint8_t) {}
void TerminalScroll(uint8_t, uint8_t) {}
void TerminalClear(uint8_t, uint8_t) {}
void TerminalCursor(int, int) {}
void TerminalBell() {}
void TerminalFlush() {}
void CloseTerminal() {}

}  // namespace zephr::platform
