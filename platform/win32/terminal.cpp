// The screen through the Windows console. The console's colour attribute
// bits are the PC palette's (blue 1, green 2, red 4, bright 8; background
// shifted by 4), so colours pass unchanged; the console has no blink.
// Glyphs are written as the Unicode of their code-page-437 byte, so that
// bytes 0-31 show as the PC shows them and none acts as a control.
#include "platform/terminal.h"

#include <windows.h>

#include "platform/common/terminal_map.h"

namespace zephr::platform {

namespace {

HANDLE gConsole = INVALID_HANDLE_VALUE;
SHORT gTop = 0;   // buffer row of screen row 1
SHORT gLeft = 0;  // buffer column of screen column 1

bool Ready() {
    return gConsole != INVALID_HANDLE_VALUE;
}

COORD At(int column, int row) {
    return COORD{static_cast<SHORT>(gLeft + column - 1), static_cast<SHORT>(gTop + row - 1)};
}

WORD Attribute(uint8_t foreground, uint8_t background) {
    return static_cast<WORD>((foreground & 15) | (background & 7) << 4);
}

void FillRows(int firstRow, int rows, uint8_t foreground, uint8_t background) {
    DWORD done = 0;
    for (int r = firstRow; r < firstRow + rows; ++r) {
        FillConsoleOutputCharacterA(gConsole, ' ', kScreenColumns, At(1, r), &done);
        FillConsoleOutputAttribute(gConsole, Attribute(foreground, background), kScreenColumns,
                                   At(1, r), &done);
    }
}

}  // namespace

TerminalStart OpenTerminal() {
    TerminalStart start{1, 1, 7, 0};
    // The console itself, not the standard output, which may be redirected.
    gConsole = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Ready() || !GetConsoleScreenBufferInfo(gConsole, &info)) {
        if (Ready()) CloseHandle(gConsole);
        gConsole = INVALID_HANDLE_VALUE;
        return start;
    }
    gTop = info.srWindow.Top;
    gLeft = info.srWindow.Left;
    int column = info.dwCursorPosition.X - gLeft + 1;
    int row = info.dwCursorPosition.Y - gTop + 1;
    start.column = column < 1 ? 1 : (column > kScreenColumns ? kScreenColumns : column);
    start.row = row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row);
    WORD attribute = 0;
    DWORD read = 0;
    if (ReadConsoleOutputAttribute(gConsole, &attribute, 1, info.dwCursorPosition, &read) &&
        read == 1) {
        start.foreground = static_cast<uint8_t>(attribute & 15);
        start.background = static_cast<uint8_t>((attribute >> 4) & 7);
    }
    return start;
}

void TerminalPut(int column, int row, uint8_t glyph, uint8_t foreground, bool, uint8_t background) {
    if (!Ready()) return;
    DWORD done = 0;
    wchar_t cell = static_cast<wchar_t>(Cp437CodePoint(glyph));
    WORD attribute = Attribute(foreground, background);
    WriteConsoleOutputCharacterW(gConsole, &cell, 1, At(column, row), &done);
    WriteConsoleOutputAttribute(gConsole, &attribute, 1, At(column, row), &done);
}

void TerminalScroll(uint8_t foreground, uint8_t background) {
    if (!Ready()) return;
    SMALL_RECT area{gLeft, gTop, static_cast<SHORT>(gLeft + kScreenColumns - 1),
                    static_cast<SHORT>(gTop + kScreenRows - 1)};
    CHAR_INFO fill;
    fill.Char.AsciiChar = ' ';
    fill.Attributes = Attribute(foreground, background);
    ScrollConsoleScreenBufferA(gConsole, &area, &area, COORD{gLeft, static_cast<SHORT>(gTop - 1)},
                               &fill);
    FillRows(kScreenRows, 1, foreground, background);
}

void TerminalClear(uint8_t foreground, uint8_t background) {
    if (Ready()) FillRows(1, kScreenRows, foreground, background);
}

void TerminalCursor(int column, int row) {
    if (Ready()) SetConsoleCursorPosition(gConsole, At(column, row));
}

void TerminalBell() {
    if (Ready()) MessageBeep(MB_OK);
}

void TerminalFlush() {}

void CloseTerminal() {
    if (!Ready()) return;
    CloseHandle(gConsole);
    gConsole = INVALID_HANDLE_VALUE;
}

}  // namespace zephr::platform
