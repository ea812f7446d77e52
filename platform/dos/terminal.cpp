// The screen through the video BIOS and the text buffer. Cells are written
// straight into video memory (a glyph byte and a PC attribute byte, whose
// bit 7 is blink); the cursor, scrolling and clearing go through int 10h.
// In a graphics or 40-column mode nothing is drawn.
#include "platform/terminal.h"

#include "platform/dos/machine.h"

namespace zephr::platform {

namespace {

constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kPageStartField = 0x4E;  // offset of the active page in video memory
constexpr uint8_t kMonochromeMode = 7;

bool gDrawing = false;
uint16_t gVideoSegment = 0xB800;
uint16_t gPageStart = 0;
uint8_t gPage = 0;

uint8_t Attribute(uint8_t foreground, bool blink, uint8_t background) {
    return static_cast<uint8_t>((blink ? 0x80 : 0) | (background & 7) << 4 | (foreground & 15));
}

// int 10h 06h over the whole screen: lines 0 clears it, 1 scrolls it up one row.
void ScrollWindow(uint8_t lines, uint8_t foreground, uint8_t background) {
    dos::Registers r;
    r.ax = static_cast<uint16_t>(0x0600 | lines);
    r.bx = static_cast<uint16_t>(Attribute(foreground, false, background) << 8);
    r.cx = 0x0000;  // row 0, column 0 to the last row and column, from 0
    r.dx = static_cast<uint16_t>((kScreenRows - 1) << 8 | (kScreenColumns - 1));
    dos::Video(r);
}

}  // namespace

TerminalStart OpenTerminal() {
    TerminalStart start{1, 1, 7, 0};
    dos::Registers mode;
    mode.ax = 0x0F00;  // al mode, ah columns, bh page
    dos::Video(mode);
    uint8_t videoMode = static_cast<uint8_t>(mode.ax & 0x7F);
    gPage = static_cast<uint8_t>(mode.bx >> 8);
    gDrawing = (mode.ax >> 8) == kScreenColumns &&
               (videoMode == 2 || videoMode == 3 || videoMode == kMonochromeMode);
    gVideoSegment = videoMode == kMonochromeMode ? 0xB000 : 0xB800;
    gPageStart = dos::PeekWord(kBiosData, kPageStartField);

    dos::Registers cursor;
    cursor.ax = 0x0300;  // dh row, dl column, from 0
    cursor.bx = static_cast<uint16_t>(gPage << 8);
    dos::Video(cursor);
    int column = (cursor.dx & 0xFF) + 1;
    int row = (cursor.dx >> 8) + 1;
    start.column = column > kScreenColumns ? kScreenColumns : column;
    start.row = row > kScreenRows ? kScreenRows : row;

    dos::Registers cell;
    cell.ax = 0x0800;  // ah attribute, al glyph of the cell under the cursor
    cell.bx = static_cast<uint16_t>(gPage << 8);
    dos::Video(cell);
    start.foreground = static_cast<uint8_t>((cell.ax >> 8) & 15);
    start.background = static_cast<uint8_t>((cell.ax >> 12) & 7);
    return start;
}

void TerminalPut(int column, int row, uint8_t glyph, uint8_t foreground, bool blink,
                 uint8_t background) {
    if (!gDrawing) return;
    uint16_t at =
        static_cast<uint16_t>(gPageStart + ((row - 1) * kScreenColumns + (column - 1)) * 2);
    dos::PokeWord(gVideoSegment, at,
                  static_cast<uint16_t>(Attribute(foreground, blink, background) << 8 | glyph));
}

void TerminalScroll(uint8_t foreground, uint8_t background) {
    if (gDrawing) ScrollWindow(1, foreground, background);
}

void TerminalClear(uint8_t foreground, uint8_t background) {
    if (gDrawing) ScrollWindow(0, foreground, background);
}

void TerminalCursor(int column, int row) {
    if (!gDrawing) return;
    dos::Registers r;
    r.ax = 0x0200;
    r.bx = static_cast<uint16_t>(gPage << 8);
    r.dx = static_cast<uint16_t>((row - 1) << 8 | (column - 1));
    dos::Video(r);
}

void TerminalBell() {
    dos::Registers r;
    r.ax = 0x0E07;  // teletype output of BEL: a beep, the cursor stays
    r.bx = static_cast<uint16_t>(gPage << 8);
    dos::Video(r);
}

void TerminalFlush() {}

void CloseTerminal() {}

}  // namespace zephr::platform
