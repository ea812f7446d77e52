// The console: a model of the 80 x 25 text screen that follows the writing
// rules (wrap after column 80, scroll below row 25, CR, LF, BEL, BS) and
// tells the platform terminal what changed. Tests read the model.
#pragma once

#include <stdint.h>

#include "core/names.h"
#include "core/short_text.h"

namespace zephr {

struct Cell {
    uint8_t glyph;       // a code-page-437 byte
    uint8_t foreground;  // 0-15
    bool blink;
    uint8_t background;  // 0-7
};

struct Screen {
    Cell cells[kScreenRows][kScreenColumns];
    int column;  // 1-80
    int row;     // 1-25
    uint8_t foreground;
    bool blink;
    uint8_t background;
};

// The start of the run: the cursor where it stands and the colours of the
// cell under it, without blink.
void OpenConsole();
const Screen& ConsoleScreen();

void ClearScreen();
void MoveCursor(int column, int row);  // outside the screen: ignored
int CursorColumn();
int CursorRow();
// 0-15: that foreground without blink; 16-255: colour mod 16, blinking.
void SetForeground(int colour);
void SetBackground(int colour);  // colour mod 8

// Each write is complete and visible before it returns; a user break noted
// before or during it is acted on right after it.
void ConsoleWrite(const ShortText& text);
void ConsoleWriteLine(const ShortText& text);
void ConsoleWriteLine();
void ConsoleWriteChar(uint8_t byte);

}  // namespace zephr
