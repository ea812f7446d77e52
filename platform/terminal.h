// The text screen the console model draws on: 80 x 25 cells of a
// code-page-437 byte and PC colours. The model (console/console) owns the
// writing rules; a platform only shows what it is told, and may show
// nothing at all when the process has no terminal.
#pragma once

#include <stdint.h>

namespace zephr::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct TerminalStart {
    int column;          // 1-80
    int row;             // 1-25
    uint8_t foreground;  // 0-15, the colours of the cell under the cursor
    uint8_t background;  // 0-7
};

// Where the cursor stands and which colours are in use when the run begins.
TerminalStart OpenTerminal();

// One cell changed. Colours are PC palette numbers; blink is separate.
void TerminalPut(int column, int row, uint8_t glyph, uint8_t foreground, bool blink,
                 uint8_t background);
// The whole screen moved up one row; the new bottom row is blank in these colours.
void TerminalScroll(uint8_t foreground, uint8_t background);
// Every cell blank in these colours.
void TerminalClear(uint8_t foreground, uint8_t background);
// The cursor shows at its new place at once, as a PC's does, so that other
// output to the terminal (a stop message) lands where the console's cursor is.
void TerminalCursor(int column, int row);
void TerminalBell();
// End of one console write operation: make everything visible.
void TerminalFlush();
// The run ends: leave the terminal usable, the final screen in view.
void CloseTerminal();

}  // namespace zephr::platform
