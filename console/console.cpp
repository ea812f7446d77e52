/*
 * Keeps the screen in memory as cells, a cursor and colours, and passes each change on to the
 * platform's terminal. Written text goes byte by byte through PutByte, which obeys control bytes
 * and draws the rest; EndWrite then places the cursor, flushes and looks for a break. OpenConsole
 * has to come first: it sets the colours and blank cells the other calls build on, and registers
 * the break echo and the final screen dump.
 */
#include "console/console.h"

#include "core/bytes.h"
#include "core/stop.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace zephr {

namespace {

constexpr uint8_t kBell = 7, kBackspace = 8;
constexpr uint8_t kBlank = ' ';

// The cursor counts from 1 and the cells from 0. Row and column stay within the screen between
// calls, and PutGlyph indexes the cells without a check on the strength of that.
Screen gScreen;

void Blank(Cell& cell) {
    // A blank takes the current colours but does not blink, even while gScreen.blink is set.
    cell = Cell{kBlank, gScreen.foreground, false, gScreen.background};
}

void ScrollUp() {
    // Rows are copied from the top down, so each is read before it is overwritten; the top row is
    // lost.
    for (int r = 0; r + 1 < kScreenRows; ++r)
        for (int c = 0; c < kScreenColumns; ++c) gScreen.cells[r][c] = gScreen.cells[r + 1][c];
    for (Cell& cell : gScreen.cells[kScreenRows - 1]) Blank(cell);
    platform::TerminalScroll(gScreen.foreground, gScreen.background);
}

// The column stays as it is. On the last row the cursor stays too, and the text moves up instead.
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
    // The wrap comes at once, not with the next glyph: filling the bottom right cell scrolls the
    // screen, and a CR LF after a line of full width leaves an empty row.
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
            // Moves back without erasing, and not past the first column to the row above.
            if (gScreen.column > 1) --gScreen.column;
            break;
        // Other control bytes, such as 9 or 27, are drawn as glyphs.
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
    // Looked for after the flush, so that the finished text is on the terminal before the program
    // stops.
    if (platform::BreakPending()) StopForBreak();
}

// A break shows as ^C and a line end; written past the break check.
void EchoBreak() {
    const uint8_t echo[4] = {'^', 'C', kCr, kLf};
    PutBytes(echo, 4);
    platform::TerminalCursor(gScreen.column, gScreen.row);
    platform::TerminalFlush();
}

// ---- The screen dump ------------------------------------------------------
//
// For the tests, which run the real program natively, under wine and in
// DOSBox: when ZEPHR_SCREEN_DUMP names a file, the final screen goes there at
// the end of the process. One line with cursor and colours, 25 lines of glyph
// bytes, 25 lines of PC attribute bytes in hex (blink, background,
// foreground). Only written here; tests/support/screen_dump.h reads it.

void WriteAll(platform::FileId file, const uint8_t* bytes, int32_t count) {
    int32_t put = 0;
    (void)platform::FileWrite(file, bytes, count, &put);
}

void DumpScreen() {
    const char* name = platform::TestSetting("ZEPHR_SCREEN_DUMP");
    if (name == nullptr) return;
    platform::FileId file = -1;
    if (platform::FileCreate(reinterpret_cast<const uint8_t*>(name), TextLength(name), &file)
            .Failed())
        return;
    const Screen& screen = gScreen;
    // With the cursor at home and colours 7 on 0, the line reads "cursor 1 1 colours 7 0".
    ShortText head = ShortText("cursor ") + IntToText(screen.column) + " " + IntToText(screen.row) +
                     " colours " + IntToText(screen.foreground) + " " +
                     IntToText(screen.background) + (screen.blink ? " blink\n" : "\n");
    WriteAll(file, head.Bytes(), head.Length());
    for (const auto& row : screen.cells) {
        uint8_t line[kScreenColumns + 1];
        // Glyph bytes go out raw. PutByte keeps CR and LF out of the cells, so the line feed added
        // at the end is the only one in a line.
        for (int c = 0; c < kScreenColumns; ++c) line[c] = row[c].glyph;
        line[kScreenColumns] = '\n';
        WriteAll(file, line, kScreenColumns + 1);
    }
    const char* hex = "0123456789abcdef";
    for (const auto& row : screen.cells) {
        uint8_t line[2 * kScreenColumns + 1];
        for (int c = 0; c < kScreenColumns; ++c) {
            // Background is at most 7, which leaves the top bit free for blink: a blinking 14 on 1
            // gives 0x80 | 0x10 | 0x0E, written as "9e".
            int attribute = (row[c].blink ? 0x80 : 0) | row[c].background << 4 | row[c].foreground;
            line[2 * c] = static_cast<uint8_t>(hex[attribute >> 4]);
            line[2 * c + 1] = static_cast<uint8_t>(hex[attribute & 15]);
        }
        line[2 * kScreenColumns] = '\n';
        WriteAll(file, line, 2 * kScreenColumns + 1);
    }
    (void)platform::FileClose(file);
}

}  // namespace

void OpenConsole() {
    platform::TerminalStart start = platform::OpenTerminal();
    // The colours are set before the cells, because Blank reads them.
    gScreen.foreground = start.foreground & 15;
    gScreen.background = start.background & 7;
    gScreen.blink = false;
    for (auto& row : gScreen.cells)
        for (Cell& cell : row) Blank(cell);
    // A valid position to begin with, since MoveCursor leaves the cursor alone when the terminal's
    // own position is off the screen.
    gScreen.column = 1;
    gScreen.row = 1;
    MoveCursor(start.column, start.row);
    SetBreakEcho(EchoBreak);
    platform::CallAtEnd(DumpScreen);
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
    // A position off the screen is ignored as a whole, not clamped. The move is not flushed here;
    // the next write or clear does that.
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
    // A low byte of 16 or more means blinking: 30 gives colour 14 with blink, while 263 has the
    // low byte 7 and gives 7 without.
    gScreen.blink = (colour & 255) >= 16;
}

void SetBackground(int colour) {
    // Three bits are kept, so 12 becomes 4; a fourth would run into the blink bit of the dump's
    // attribute byte.
    gScreen.background = static_cast<uint8_t>(colour & 7);
}

void ConsoleWrite(const ShortText& text) {
    PutBytes(text.Bytes(), text.Length());
    EndWrite();
}

// Text and line end make one write, with a single flush and break check after both.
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
