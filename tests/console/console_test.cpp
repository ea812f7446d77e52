// The console model: writing rules, colours, cursor moves, the status line
// and the checklist mark, read back from the model's cells.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/progress.h"
#include "tests/support/in_board.h"

namespace zephr::test {
namespace {

// Column comes first here, as in MoveCursor, and both count from 1, while the cells array counts
// from 0 with the row first: At(80, 25) reads cells[24][79]. Nothing checks the range, so callers
// must stay within the screen.
const Cell& At(int column, int row) {
    return ConsoleScreen().cells[row - 1][column - 1];
}

// The PC attribute byte: blink, background, foreground.
int Attribute(const Cell& cell) {
    // Shifts bind tighter than the bitwise or, so background 1 and foreground 14 give 0x1e, and
    // 0x9e with blink. A background above 7 would spill into the blink bit.
    return (cell.blink ? 0x80 : 0) | cell.background << 4 | cell.foreground;
}
int Attribute(int column, int row) {
    return Attribute(At(column, row));
}

bool SameCell(const Cell& a, const Cell& b) {
    return a.glyph == b.glyph && Attribute(a) == Attribute(b);
}

void ExpectCursor(int column, int row) {
    EXPECT_EQ(CursorColumn(), column);
    EXPECT_EQ(CursorRow(), row);
}

// Takes a std::string rather than a C string so that a test can write a zero byte.
void Write(const std::string& bytes) {
    ConsoleWrite(Text(bytes));
}

// Cells that differ between two screens, as "column,row" words.
std::string Changed(const Screen& before, const Screen& after) {
    // An empty result means that no cell changed; the cursor and the current colours are not
    // compared.
    std::string changed;
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenColumns; ++c)
            if (!SameCell(before.cells[r - 1][c - 1], after.cells[r - 1][c - 1]))
                changed += std::to_string(c) + "," + std::to_string(r) + " ";
    return changed;
}

// Without a terminal the run starts at column 1, row 1 in light grey on black.
class ConsoleTest : public ::testing::Test {
  protected:
    // The console's state is reached through free functions and not held by the fixture, so each
    // test has to reset it here. Tests that loop over cases and need a blank screen call
    // OpenConsole again themselves.
    void SetUp() override { OpenConsole(); }
};

TEST_F(ConsoleTest, OpensBlankInTheStartColours) {
    ExpectCursor(1, 1);
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenColumns; ++c) {
            // ASSERT stops at the first wrong cell; EXPECT could report all 2000 of them.
            ASSERT_EQ(At(c, r).glyph, ' ') << c << "," << r;
            ASSERT_EQ(Attribute(c, r), 0x07) << c << "," << r;
        }
}

TEST_F(ConsoleTest, WritesAtTheCursorInTheCurrentColours) {
    SetForeground(14);
    SetBackground(1);
    MoveCursor(10, 5);
    Write("AB");
    EXPECT_EQ(At(10, 5).glyph, 'A');
    EXPECT_EQ(At(11, 5).glyph, 'B');
    EXPECT_EQ(Attribute(10, 5), 0x1e);
    EXPECT_EQ(Attribute(11, 5), 0x1e);
    ExpectCursor(12, 5);
}

TEST_F(ConsoleTest, WrapsAfterColumn80) {
    // X and Y fill columns 79 and 80 of row 3, Z lands in column 1 of row 4, and the cursor ends
    // one past it.
    MoveCursor(79, 3);
    Write("XYZ");
    EXPECT_EQ(At(79, 3).glyph, 'X');
    EXPECT_EQ(At(80, 3).glyph, 'Y');
    EXPECT_EQ(At(1, 4).glyph, 'Z');
    ExpectCursor(2, 4);
    MoveCursor(80, 7);
    // The wrap comes as soon as column 80 is written, not when the next character arrives, so a
    // single Q already puts the cursor on row 8.
    Write("Q");
    ExpectCursor(1, 8);
}

TEST_F(ConsoleTest, ScrollsBelowRow25WithTheNewRowBlankInTheCurrentColours) {
    Write("top");
    MoveCursor(1, 2);
    Write("second");
    MoveCursor(5, 25);
    Write("bottom");
    // The colours change only after the three texts are written, so 0x1e on the new row can come
    // only from the colours current at the scroll.
    SetForeground(14);
    SetBackground(1);
    MoveCursor(80, 25);
    Write("E");  // the wrap from the last cell scrolls
    ExpectCursor(1, 25);
    // One scroll moves everything up a row: "top" is gone, "second" is on row 1, "bottom" on row
    // 24, and the E that caused the scroll went up with them.
    EXPECT_EQ(At(1, 1).glyph, 's');
    EXPECT_EQ(At(5, 24).glyph, 'b');
    EXPECT_EQ(At(80, 24).glyph, 'E');
    for (int c = 1; c <= kScreenColumns; ++c) {
        EXPECT_EQ(At(c, 25).glyph, ' ');
        EXPECT_EQ(Attribute(c, 25), 0x1e) << "column " << c;
    }
    MoveCursor(7, 25);
    ConsoleWriteChar(10);  // a line feed on row 25 scrolls too, the column stays
    ExpectCursor(7, 25);
    EXPECT_EQ(At(80, 23).glyph, 'E');
}

TEST_F(ConsoleTest, ControlBytesMoveTheCursorAndDrawNothing) {
    struct Case {
        const char* what;
        std::string bytes;
        // Every case starts on row 10; column and row are where the cursor must end. "BS twice"
        // starts at column 2, so the first step reaches column 1 and the second must stay there.
        int startColumn, column, row;
    } cases[] = {
        {"CR", "\r", 5, 1, 10},
        {"LF", "\n", 5, 5, 11},
        {"line end", "\r\n", 5, 1, 11},
        {"BS", "\b", 5, 4, 10},
        {"BS at column 1", "\b", 1, 1, 10},
        {"BEL", "\a", 5, 5, 10},
        {"BS twice", "\b\b", 2, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenConsole();
        MoveCursor(1, 10);
        // Puts letters under columns 1 to 6, where the cursor will move, so that a backspace that
        // erased, or a control byte that drew, would show up in Changed.
        Write("abcdef");
        Screen before = ConsoleScreen();
        MoveCursor(c.startColumn, 10);
        Write(c.bytes);
        ExpectCursor(c.column, c.row);
        EXPECT_EQ(Changed(before, ConsoleScreen()), "");
    }
}

TEST_F(ConsoleTest, OtherControlBytesAreGlyphs) {
    // The length is given because the first byte is zero; without it the string would end up
    // empty.
    const std::string bytes("\0\t\x1A\x1B\xFE", 5);
    Write(bytes);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(At(c, 1).glyph, static_cast<uint8_t>(bytes[c - 1]));
    ExpectCursor(6, 1);
}

TEST_F(ConsoleTest, WriteLineEndsWithCrLf) {
    MoveCursor(30, 4);
    ConsoleWriteLine(Text("ab"));
    ExpectCursor(1, 5);
    ConsoleWriteLine();
    ExpectCursor(1, 6);
    EXPECT_EQ(At(31, 4).glyph, 'b');
}

TEST_F(ConsoleTest, SetForegroundBlinksFrom16AndKeepsTheBackground) {
    struct Case {
        // From 16 up the foreground is the colour mod 16: 142 is 8 * 16 + 14, so it gives 14,
        // blinking.
        int colour, foreground;
        bool blink;
    } cases[] = {
        {0, 0, false},  {7, 7, false},   {15, 15, false}, {16, 0, true},
        {31, 15, true}, {142, 14, true}, {255, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        SetBackground(3);
        SetForeground(c.colour);
        EXPECT_EQ(ConsoleScreen().foreground, c.foreground);
        EXPECT_EQ(ConsoleScreen().blink, c.blink);
        EXPECT_EQ(ConsoleScreen().background, 3);
        MoveCursor(1, 1);
        Write("x");
        EXPECT_EQ(Attribute(1, 1), (c.blink ? 0x80 : 0) | 0x30 | c.foreground);
    }
}

TEST_F(ConsoleTest, SetBackgroundTakesTheColourMod8AndKeepsTheForeground) {
    struct Case {
        int colour, background;
    } cases[] = {{0, 0}, {1, 1}, {7, 7}, {8, 0}, {9, 1}, {255, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // Starts from a blinking foreground, since blink shares the attribute byte with the
        // background and must survive the change.
        SetForeground(142);
        SetBackground(c.colour);
        EXPECT_EQ(ConsoleScreen().background, c.background);
        EXPECT_EQ(ConsoleScreen().foreground, 14);
        EXPECT_TRUE(ConsoleScreen().blink);
    }
}

TEST_F(ConsoleTest, MoveCursorOutsideTheScreenIsIgnored) {
    struct Case {
        int column, row;
    } outside[] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}, {200, 3}, {3, 200}};
    MoveCursor(10, 10);
    for (const Case& c : outside) {
        MoveCursor(c.column, c.row);
        ExpectCursor(10, 10);
    }
    MoveCursor(80, 25);
    ExpectCursor(80, 25);
    MoveCursor(1, 1);
    ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, ClearScreenBlanksEveryCellInTheCurrentColours) {
    Write("some text");
    MoveCursor(40, 20);
    Write("more");
    SetForeground(14);
    SetBackground(1);
    ClearScreen();
    ExpectCursor(1, 1);
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenColumns; ++c) {
            ASSERT_EQ(At(c, r).glyph, ' ') << c << "," << r;
            ASSERT_EQ(Attribute(c, r), 0x1e) << c << "," << r;
        }
}

// Rows 1-24 full of dots in green on cyan, so that every cell the status
// text covers, and every cell it leaves alone, shows.
void FillWithDots() {
    // Each 80-dot row wraps to the next, so after row 24 the cursor is at column 1 of row 25.
    // Filling row 25 as well would scroll the screen. The colours stay green on cyan afterwards.
    SetForeground(2);
    SetBackground(3);
    for (int r = 1; r <= 24; ++r) {
        MoveCursor(1, r);
        Write(std::string(kScreenColumns, '.'));
    }
}

TEST_F(ConsoleTest, StatusLineGeometry) {
    struct Case {
        int length;
        int endColumn, endRow;  // the last cell of the status text
    } cases[] = {
        {15, 80, 3},  {21, 6, 4},   {38, 23, 4},  {43, 28, 4},  {96, 1, 5},
        {225, 49, 6}, {240, 49, 6}, {250, 49, 6}, {255, 49, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("message of " + std::to_string(c.length));
        OpenConsole();
        FillWithDots();
        Screen before = ConsoleScreen();
        std::string message;
        for (int i = 0; i < c.length; ++i) message += static_cast<char>('A' + i % 26);
        // Markers and blanks add 31 bytes, and the whole is cut to 255. A message of 15 gives 46
        // cells and ends at column 80 of row 3; from 224 up the length is always 255, which is why
        // the last four cases end in the same cell.
        std::string status = ("-=- " + message + " -=-" + std::string(23, ' ')).substr(0, 255);

        // Differs from both the colours of the status text and those left afterwards, so a colour
        // that was not set would be noticed.
        SetForeground(142);  // blinking, on red
        SetBackground(4);
        MoveCursor(10, 12);
        StatusLine(Text(message));

        const int start = 2 * kScreenColumns + 34;  // column 35 of row 3
        for (int r = 1; r <= kScreenRows; ++r)
            for (int col = 1; col <= kScreenColumns; ++col) {
                // Index into the status text, counted through the rows as one run so that wrapped
                // text needs no special case; it is negative before the text begins.
                int at = (r - 1) * kScreenColumns + col - 1 - start;
                bool covered = at >= 0 && at < static_cast<int>(status.size());
                const Cell& was = before.cells[r - 1][col - 1];
                Cell want = covered ? Cell{static_cast<uint8_t>(status[at]), 15, false, 0} : was;
                ASSERT_TRUE(SameCell(At(col, r), want)) << col << "," << r;
            }
        int end = start + static_cast<int>(status.size()) - 1;
        EXPECT_EQ(end % kScreenColumns + 1, c.endColumn);
        EXPECT_EQ(end / kScreenColumns + 1, c.endRow);
        // The cursor goes back to where the caller had it, but the colours do not: they stay at 15
        // on 1 instead of the 142 on 4 set above.
        ExpectCursor(10, 12);
        EXPECT_EQ(ConsoleScreen().foreground, 15);
        EXPECT_FALSE(ConsoleScreen().blink);
        EXPECT_EQ(ConsoleScreen().background, 1);
    }
}

TEST_F(ConsoleTest, StatusLineTextsAtTheirLandmarks) {
    OpenConsole();
    // The message runs from column 39 to 76, so the blank of the closing marker falls on 77 and
    // its three signs on 78 to 80.
    StatusLine(Text(std::string(38, 'm')));
    EXPECT_EQ(At(77, 3).glyph, ' ');
    EXPECT_EQ(At(78, 3).glyph, '-');
    EXPECT_EQ(At(80, 3).glyph, '-');  // the closing marker ends in column 80
    // The opening marker takes 4 of the 255 bytes, leaving 251 for the message; its last 4 bytes
    // and the closing marker are cut.
    StatusLine(Text(std::string(255, 'm')));
    EXPECT_EQ(At(49, 6).glyph, 'm');  // only the message is left after the cut
    EXPECT_EQ(At(35, 3).glyph, '-');
    EXPECT_EQ(At(39, 3).glyph, 'm');
}

TEST_F(ConsoleTest, ProgressMarkRedrawsColumn2AndLeavesTheCursorAtColumn3) {
    SetForeground(15);
    SetBackground(1);
    MoveCursor(1, 10);
    ProgressMark(8, 142);
    EXPECT_EQ(At(2, 8).glyph, 254);
    EXPECT_EQ(Attribute(2, 8), 0x9e);  // blinking yellow on blue
    ExpectCursor(3, 8);
    // A status line between the two marks must not disturb the cursor the first one left at column
    // 3.
    StatusLine("Sorting last callers");
    ExpectCursor(3, 8);
    ProgressMark(8, 15);
    EXPECT_EQ(Attribute(2, 8), 0x1f);  // steady white on blue
    ExpectCursor(3, 8);
    // The neighbours stay blank, so the second mark replaced the first and was not drawn beside
    // it.
    EXPECT_EQ(At(1, 8).glyph, ' ');
    EXPECT_EQ(At(3, 8).glyph, ' ');
}

}  // namespace
}  // namespace zephr::test
