// The console as an ANSI terminal shows it: what the 80 x 25 screen should
// look like, what the terminal is known to show, and the escape sequences
// that bring the one to the other, only for the cells that differ. No system
// calls: the bytes of each flush go to a sink in one piece, so tests drive
// it with any terminal size they like.
//
// The console is a window on the terminal. Before the console clears it, the
// window lies where the run found the cursor (the halts write there, under
// the shell's own lines); from the clear on it is the top-left 80 x 25. A
// smaller terminal shows what fits; nothing is drawn outside the window.
#pragma once

#include <stdint.h>

#include "platform/terminal.h"

namespace zephr::platform {

// The colours found at start, the terminal's own, which the console calls
// light grey on black. Until the clear they are drawn as the terminal's
// default colours, whatever those are; after it as the PC colours.
inline constexpr uint8_t kFoundForeground = 7;
inline constexpr uint8_t kFoundBackground = 0;

struct ScreenCell {
    uint8_t glyph;       // code page 437
    uint8_t foreground;  // 0-15
    uint8_t background;  // 0-7
    bool blink;
    bool known;  // wanted: the run drew it; shown: the terminal is known to show it
};

struct TerminalScreen {
    void (*sink)(const uint8_t* bytes, int count);
    int columns, rows;  // of the terminal
    bool utf8;          // glyphs in UTF-8, else ASCII and DEC line drawing
    int top;            // terminal row of console row 1; below 1 on a short terminal
    bool cleared;       // the console has cleared the screen
    ScreenCell wanted[kScreenRows][kScreenColumns];
    ScreenCell shown[kScreenRows][kScreenColumns];
    bool dirty[kScreenRows];
    int cursorColumn, cursorRow;  // the console's cursor

    // The terminal's state as far as it is known; 0 or false: not known.
    int atColumn, atRow;
    bool atLastColumn;  // a glyph went into the last column: the next one would wrap
    bool coloursKnown, coloursFound, blink;
    uint8_t foreground, background;
    bool lineDrawing;

    uint8_t out[8192];
    int used;
};

// The terminal row of console row 1 while the screen is the one found: the
// top-left window when it holds the cursor, else the bottom rows of the
// terminal, moved down as far as needed to hold it.
int FoundWindowTop(int cursorRow, int rows);

// Starts on a terminal of columns x rows with its cursor at (column, row),
// 0 when not known: column 1 of the bottom row is taken then, where a shell
// in use leaves it. The console's cursor comes out in cursorColumn/Row.
void StartScreen(TerminalScreen& screen, int columns, int rows, bool utf8, int column, int row,
                 void (*sink)(const uint8_t* bytes, int count));

// The console operations of platform/terminal.h, at the console's coordinates.
void ScreenPut(TerminalScreen& screen, int column, int row, uint8_t glyph, uint8_t foreground,
               bool blink, uint8_t background);
void ScreenScroll(TerminalScreen& screen, uint8_t foreground, uint8_t background);
void ScreenClear(TerminalScreen& screen, uint8_t foreground, uint8_t background);
void ScreenCursor(TerminalScreen& screen, int column, int row);
void ScreenBell(TerminalScreen& screen);
// Draws what changed, puts the cursor in place and hands the bytes to the sink.
void ScreenFlush(TerminalScreen& screen);
// The last flush, then attributes reset and the cursor shown.
void ScreenClose(TerminalScreen& screen);

}  // namespace zephr::platform
