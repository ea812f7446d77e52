#include "platform/posix/terminal_screen.h"

#include "platform/common/terminal_map.h"

namespace zephr::platform {

namespace {

constexpr ScreenCell kUnknown = {' ', kFoundForeground, kFoundBackground, false, false};

int Min(int a, int b) {
    return a < b ? a : b;
}
int Max(int a, int b) {
    return a > b ? a : b;
}
int Clamp(int value, int low, int high) {
    return Max(low, Min(value, high));
}

// ---- bytes

void Drain(TerminalScreen& s) {
    if (s.used > 0) s.sink(s.out, s.used);
    s.used = 0;
}

void EmitByte(TerminalScreen& s, uint8_t byte) {
    if (s.used == static_cast<int>(sizeof s.out)) Drain(s);
    s.out[s.used++] = byte;
}

void Emit(TerminalScreen& s, const char* text) {
    while (*text != '\0') EmitByte(s, static_cast<uint8_t>(*text++));
}

void EmitNumber(TerminalScreen& s, int number) {
    if (number >= 10) EmitNumber(s, number / 10);
    EmitByte(s, static_cast<uint8_t>('0' + number % 10));
}

// ESC "[" number final: one control sequence with one parameter.
void EmitSequence(TerminalScreen& s, int number, char final) {
    Emit(s, "\x1B[");
    EmitNumber(s, number);
    EmitByte(s, static_cast<uint8_t>(final));
}

// ---- cursor

void Forget(TerminalScreen& s) {
    s.atColumn = 0;
    s.atRow = 0;
    s.atLastColumn = false;
}

// The shortest way there that every terminal understands. After a glyph in
// the last column, terminals disagree on where the cursor stands, so only
// CR and an absolute move are used from there.
void MoveTo(TerminalScreen& s, int column, int row) {
    bool sameRow = s.atRow == row;
    bool columnKnown = s.atColumn != 0 && !s.atLastColumn;
    if (sameRow && columnKnown && s.atColumn == column) return;
    if (sameRow && column == 1) {
        Emit(s, "\r");
    } else if (sameRow && columnKnown && column == s.atColumn - 1) {
        Emit(s, "\b");
    } else if (sameRow && columnKnown) {
        EmitSequence(s, column > s.atColumn ? column - s.atColumn : s.atColumn - column,
                     column > s.atColumn ? 'C' : 'D');
    } else if (s.atRow != 0 && row == s.atRow + 1 && column == 1) {
        Emit(s, "\r\n");  // never at the bottom row: there the terminal would scroll
    } else {
        EmitSequence(s, row, ';');
        EmitNumber(s, column);
        EmitByte(s, 'H');
    }
    s.atColumn = column;
    s.atRow = row;
    s.atLastColumn = false;
}

// ---- colours

// Until the clear, the colours found at start are the terminal's own.
bool FoundColours(const TerminalScreen& s, const ScreenCell& cell) {
    return !s.cleared && cell.foreground == kFoundForeground && cell.background == kFoundBackground;
}

void Parameter(TerminalScreen& s, bool& first, int number) {
    if (!first) EmitByte(s, ';');
    EmitNumber(s, number);
    first = false;
}

// One SGR sequence with the parameters that change.
void SetColours(TerminalScreen& s, const ScreenCell& cell) {
    bool found = FoundColours(s, cell);
    bool reset = !s.coloursKnown || (found && !s.coloursFound);
    bool blinking = !reset && s.blink;
    bool foregroundSet = !reset && !s.coloursFound && s.foreground == cell.foreground;
    bool backgroundSet = !reset && !s.coloursFound && s.background == cell.background;
    if (!reset && blinking == cell.blink && (found || (foregroundSet && backgroundSet))) return;
    bool first = true;
    Emit(s, "\x1B[");
    if (reset) Parameter(s, first, 0);
    if (blinking != cell.blink) Parameter(s, first, cell.blink ? 5 : 25);
    if (!found && !foregroundSet) Parameter(s, first, ForegroundSgr(cell.foreground));
    if (!found && !backgroundSet) Parameter(s, first, BackgroundSgr(cell.background));
    EmitByte(s, 'm');
    s.coloursKnown = true;
    s.coloursFound = found;
    s.blink = cell.blink;
    s.foreground = cell.foreground;
    s.background = cell.background;
}

// Default colours, so that whatever the terminal fills itself (a cleared
// screen, a row scrolled in, columns beyond 80) stays in its own colours.
void ResetColours(TerminalScreen& s) {
    if (s.coloursKnown && s.coloursFound && !s.blink) return;
    Emit(s, "\x1B[0m");
    s.coloursKnown = true;
    s.coloursFound = true;
    s.blink = false;
}

// ---- glyphs

void SetLineDrawing(TerminalScreen& s, bool on) {
    if (s.lineDrawing == on) return;
    Emit(s, on ? "\x1B(0" : "\x1B(B");
    s.lineDrawing = on;
}

void EmitGlyph(TerminalScreen& s, uint8_t glyph) {
    if (s.utf8) {
        uint8_t bytes[3];
        int count = Cp437Utf8(glyph, bytes);
        for (int i = 0; i < count; ++i) EmitByte(s, bytes[i]);
        return;
    }
    AsciiGlyph ascii = Cp437Ascii(glyph);
    SetLineDrawing(s, ascii.lineDrawing);
    EmitByte(s, static_cast<uint8_t>(ascii.character));
}

// ---- cells

bool SameKnownCell(const ScreenCell& a, const ScreenCell& b) {
    return a.known && b.known && a.glyph == b.glyph && a.foreground == b.foreground &&
           a.background == b.background && a.blink == b.blink;
}

void DrawCell(TerminalScreen& s, int column, int terminalRow, const ScreenCell& cell) {
    MoveTo(s, column, terminalRow);
    SetColours(s, cell);
    EmitGlyph(s, cell.glyph);
    if (column == s.columns)
        s.atLastColumn = true;
    else
        s.atColumn = column + 1;
}

// True when the terminal would draw the cell as it is, with no sequence
// before it: a one-byte glyph in the colours set now.
bool DrawsPlainly(const TerminalScreen& s, const ScreenCell& cell) {
    if (!cell.known || cell.glyph < 32 || cell.glyph >= 127 || (!s.utf8 && s.lineDrawing))
        return false;
    if (!s.coloursKnown || s.blink != cell.blink) return false;
    if (FoundColours(s, cell)) return s.coloursFound;
    return !s.coloursFound && s.foreground == cell.foreground && s.background == cell.background;
}

// A few unchanged cells between two changed ones cost fewer bytes drawn
// again than skipped with a cursor move.
void DrawGap(TerminalScreen& s, int row, int terminalRow, int upTo) {
    constexpr int kWorthDrawing = 3;
    int from = s.atColumn - 1;
    if (s.atRow != terminalRow || s.atColumn == 0 || s.atLastColumn) return;
    if (upTo <= from || upTo - from > kWorthDrawing) return;
    for (int c = from; c < upTo; ++c)
        if (!DrawsPlainly(s, s.shown[row][c])) return;
    for (int c = from; c < upTo; ++c) EmitByte(s, s.shown[row][c].glyph);
    s.atColumn = upTo + 1;
}

void DrawRow(TerminalScreen& s, int row) {
    int terminalRow = s.top + row;
    if (terminalRow < 1 || terminalRow > s.rows) return;
    for (int c = 0; c < Min(kScreenColumns, s.columns); ++c) {
        const ScreenCell& cell = s.wanted[row][c];
        if (!cell.known || SameKnownCell(s.shown[row][c], cell)) continue;
        DrawGap(s, row, terminalRow, c);
        DrawCell(s, c + 1, terminalRow, cell);
        s.shown[row][c] = cell;
    }
}

void FillRow(ScreenCell* row, const ScreenCell& cell) {
    for (int c = 0; c < kScreenColumns; ++c) row[c] = cell;
}

// ---- scrolling

// The window's rows that the terminal has, as console row indexes.
int FirstVisibleRow(const TerminalScreen& s) {
    return Max(0, 1 - s.top);
}
int LastVisibleRow(const TerminalScreen& s) {
    return Min(kScreenRows - 1, s.rows - s.top);
}

// The terminal scrolls the window's rows up one. When the window reaches
// the terminal's bottom a line feed there does it, as for any program (rows
// above the window move too, into the terminal's history); otherwise a
// scroll region keeps the rows below the window where they are.
void ScrollTerminal(TerminalScreen& s, int first, int last) {
    int firstRow = s.top + first, lastRow = s.top + last;
    ResetColours(s);
    if (lastRow == s.rows) {
        MoveTo(s, 1, lastRow);
        Emit(s, "\n");
        return;
    }
    EmitSequence(s, firstRow, ';');
    EmitNumber(s, lastRow);
    EmitByte(s, 'r');               // scroll region
    EmitSequence(s, lastRow, 'H');  // its bottom row
    Emit(s, "\n\x1B[r");            // scroll, region off again
    Forget(s);                      // the region's end moved the cursor home
}

}  // namespace

int FoundWindowTop(int cursorRow, int rows) {
    if (rows >= kScreenRows && cursorRow <= kScreenRows) return 1;
    return Clamp(rows - kScreenRows + 1, cursorRow - kScreenRows + 1, cursorRow);
}

void StartScreen(TerminalScreen& s, int columns, int rows, bool utf8, int column, int row,
                 void (*sink)(const uint8_t* bytes, int count)) {
    s.sink = sink;
    s.columns = columns > 0 ? columns : kScreenColumns;
    s.rows = rows > 0 ? rows : kScreenRows;
    s.utf8 = utf8;
    s.cleared = false;
    bool cursorKnown = column > 0 && row > 0;
    column = cursorKnown ? Min(column, s.columns) : 1;
    row = cursorKnown ? Min(row, s.rows) : s.rows;
    s.top = FoundWindowTop(row, s.rows);
    s.cursorColumn = Min(column, kScreenColumns);
    s.cursorRow = row - s.top + 1;
    for (int r = 0; r < kScreenRows; ++r) {
        FillRow(s.wanted[r], kUnknown);
        FillRow(s.shown[r], kUnknown);
        s.dirty[r] = false;
    }
    Forget(s);
    if (cursorKnown) {
        s.atColumn = column;
        s.atRow = row;
    }
    s.coloursKnown = false;
    s.lineDrawing = false;
    s.used = 0;
}

void ScreenPut(TerminalScreen& s, int column, int row, uint8_t glyph, uint8_t foreground,
               bool blink, uint8_t background) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    s.wanted[row - 1][column - 1] = ScreenCell{glyph, static_cast<uint8_t>(foreground & 15),
                                               static_cast<uint8_t>(background & 7), blink, true};
    s.dirty[row - 1] = true;
}

// Cells written before the scroll and not drawn yet move up with the rest
// and are drawn at their new place by the next flush.
void ScreenScroll(TerminalScreen& s, uint8_t foreground, uint8_t background) {
    int first = FirstVisibleRow(s), last = LastVisibleRow(s);
    if (first <= last) ScrollTerminal(s, first, last);
    for (int r = 0; r + 1 < kScreenRows; ++r) {
        for (int c = 0; c < kScreenColumns; ++c) {
            s.wanted[r][c] = s.wanted[r + 1][c];
            s.shown[r][c] = s.shown[r + 1][c];
        }
        s.dirty[r] = s.dirty[r + 1];
    }
    FillRow(s.wanted[kScreenRows - 1],
            ScreenCell{' ', static_cast<uint8_t>(foreground & 15),
                       static_cast<uint8_t>(background & 7), false, true});
    FillRow(s.shown[kScreenRows - 1], kUnknown);
    s.dirty[kScreenRows - 1] = true;
    // The row the terminal scrolled in came from below its bottom, where
    // nothing was drawn: it is unknown and drawn in full by the next flush.
    if (last + 1 < kScreenRows) s.dirty[last] = true;
}

// The whole terminal is cleared, in its own colours, and the console's 80 x
// 25 cells are drawn over it: nothing of the screen found stays beside them.
void ScreenClear(TerminalScreen& s, uint8_t foreground, uint8_t background) {
    s.cleared = true;
    s.top = 1;
    ResetColours(s);
    Emit(s, "\x1B[H\x1B[2J");  // home, erase the screen
    s.atColumn = 1;
    s.atRow = 1;
    s.atLastColumn = false;
    ScreenCell blank{' ', static_cast<uint8_t>(foreground & 15),
                     static_cast<uint8_t>(background & 7), false, true};
    for (int r = 0; r < kScreenRows; ++r) {
        FillRow(s.wanted[r], blank);
        FillRow(s.shown[r], kUnknown);
        s.dirty[r] = true;
    }
}

void ScreenCursor(TerminalScreen& s, int column, int row) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    s.cursorColumn = column;
    s.cursorRow = row;
}

void ScreenBell(TerminalScreen& s) {
    Emit(s, "\a");
}

void ScreenFlush(TerminalScreen& s) {
    for (int r = 0; r < kScreenRows; ++r) {
        if (!s.dirty[r]) continue;
        DrawRow(s, r);
        s.dirty[r] = false;
    }
    MoveTo(s, Min(s.cursorColumn, s.columns), Clamp(s.top + s.cursorRow - 1, 1, s.rows));
    // Back to ASCII, so that other text written to the terminal (a stop
    // message on the standard output) reads as it should.
    SetLineDrawing(s, false);
    Drain(s);
}

void ScreenClose(TerminalScreen& s) {
    ScreenFlush(s);
    Emit(s, "\x1B[0m\x1B[?25h");  // attributes off, cursor shown
    s.coloursKnown = false;
    Drain(s);
}

}  // namespace zephr::platform
