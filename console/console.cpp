#include "console/console.h"

#include "console/screen_dump.h"
#include "core/stop.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace zephr {

namespace {

constexpr uint8_t kBell = 7, kBackspace = 8;
constexpr uint8_t kBlank = ' ';

Screen gScreen;

void Blank(Cell& cell) {
    cell = Cell{kBlank, gScreen.foreground, false, gScreen.background};
}

void ScrollUp() {
    for (int r = 0; r + 1 < kScreenRows; ++r)
        for (int c = 0; c < kScreenColumns; ++c) gScreen.cells[r][c] = gScreen.cells[r + 1][c];
    for (Cell& cell : gScreen.cells[kScreenRows - 1]) Blank(cell);
    platform::TerminalScroll(gScreen.foreground, gScreen.background);
}

void LineFeed() {
    if (gScreen.row == kScreenRows)
        ScrollUp();
    else
        ++gScreen.row;
}

void PutGlyph(uint8_t glyph) {
    gScreen.cells[gScreen.row - 1][gScreen.column - 1] =
        Cell{glyph, gScreen.foreground, gScreen.blink, gScreen.background};
    platform::TerminalPut(gScreen.column, gScreen.row, glyph, gScreen.foreground, gScreen.blink,
                          gScreen.background);
    if (++gScreen.column > kScreenColumns) {
        gScreen.column = 1;
        LineFeed();
    }
}

void PutByte(uint8_t byte) {
    switch (byte) {
        case kCr:
            gScreen.column = 1;
            break;
        case kLf:
            LineFeed();
            break;
        case kBell:
            platform::TerminalBell();
            break;
        case kBackspace:
            if (gScreen.column > 1) --gScreen.column;
            break;
        default:
            PutGlyph(byte);
    }
}

void PutBytes(const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) PutByte(bytes[i]);
}

void EndWrite() {
    platform::TerminalCursor(gScreen.column, gScreen.row);
    platform::TerminalFlush();
    if (platform::BreakPending()) StopForBreak();
}

// A break shows as ^C and a line end; written past the break check.
void EchoBreak() {
    const uint8_t echo[4] = {'^', 'C', kCr, kLf};
    PutBytes(echo, 4);
    platform::TerminalCursor(gScreen.column, gScreen.row);
    platform::TerminalFlush();
}

}  // namespace

void OpenConsole() {
    platform::TerminalStart start = platform::OpenTerminal();
    gScreen.foreground = start.foreground & 15;
    gScreen.background = start.background & 7;
    gScreen.blink = false;
    for (auto& row : gScreen.cells)
        for (Cell& cell : row) Blank(cell);
    gScreen.column = 1;
    gScreen.row = 1;
    MoveCursor(start.column, start.row);
    SetBreakEcho(EchoBreak);
    platform::CallAtEnd(DumpScreenForTests);
}

const Screen& ConsoleScreen() {
    return gScreen;
}

void ClearScreen() {
    for (auto& row : gScreen.cells)
        for (Cell& cell : row) Blank(cell);
    gScreen.column = 1;
    gScreen.row = 1;
    platform::TerminalClear(gScreen.foreground, gScreen.background);
    platform::TerminalCursor(1, 1);
    platform::TerminalFlush();
}

void MoveCursor(int column, int row) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    gScreen.column = column;
    gScreen.row = row;
    platform::TerminalCursor(column, row);
}

int CursorColumn() {
    return gScreen.column;
}
int CursorRow() {
    return gScreen.row;
}

void SetForeground(int colour) {
    gScreen.foreground = static_cast<uint8_t>(colour & 15);
    gScreen.blink = (colour & 255) >= 16;
}

void SetBackground(int colour) {
    gScreen.background = static_cast<uint8_t>(colour & 7);
}

void ConsoleWrite(const ShortText& text) {
    PutBytes(text.Bytes(), text.Length());
    EndWrite();
}

void ConsoleWriteLine(const ShortText& text) {
    const uint8_t lineEnd[2] = {kCr, kLf};
    PutBytes(text.Bytes(), text.Length());
    PutBytes(lineEnd, 2);
    EndWrite();
}

void ConsoleWriteLine() {
    ConsoleWriteLine(ShortText());
}

void ConsoleWriteChar(uint8_t byte) {
    PutByte(byte);
    EndWrite();
}

}  // namespace zephr
