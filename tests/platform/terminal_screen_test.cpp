// The console drawn on a terminal, checked on a small terminal emulator fed
// with the bytes of each flush: the console's cells land in the window they
// belong to, in their colours, and nothing else of the terminal changes;
// only changed cells are sent; control bytes never reach the terminal raw.
#include "platform/posix/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/common/terminal_map.h"
#include "tests/support/ansi.h"

namespace zephr::platform {
namespace {

// Both globals are shared by the tests in this file and are reset by the Console constructor, so a
// second Console wipes what the first one sent. Tests here build one at a time.
std::string gSent;  // bytes of the flushes, in order
int gWrites = 0;

// Handed to StartScreen as the output function. It counts calls as well as bytes, which lets a
// test tell one large write from several small ones.
void Collect(const uint8_t* bytes, int count) {
    gSent.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    ++gWrites;
}

// ---- a terminal: the sequences the screen may use, and no others

struct TermCell {
    std::string glyph = " ";
    int foreground = -1, background = -1;  // SGR numbers; -1 the terminal's own
    bool blink = false;
    bool touched = false;  // written to since the terminal was made
    // Leaves touched out on purpose: a cell that was rewritten with the same look still counts as
    // equal.
    bool operator==(const TermCell& o) const {
        return glyph == o.glyph && foreground == o.foreground && background == o.background &&
               blink == o.blink;
    }
};

// A strict emulator: a sequence it does not know, or a move off its edge, fails the test instead
// of being ignored or clamped. Positions are counted from 1, column first, and At turns them into
// the row-first, zero-based storage.
class Terminal {
  public:
    Terminal(int columns, int rows)
        : columns_(columns), rows_(rows), cells_(rows, std::vector<TermCell>(columns)) {
        bottom_ = rows;
    }
    // The row number makes each line distinct, so text displaced by even one row no longer
    // matches.
    static std::string ShellLine(int row) {
        return "shell line " + std::to_string(row) + " .........+.........+.........+";
    }
    // A screen found at start: a line of text on every row.
    void FillWithShellLines() {
        for (int r = 0; r < rows_; ++r) {
            std::string line = ShellLine(r + 1);
            // Sets the glyph alone; touched stays false, so later writes can be told from what was
            // there at the start.
            for (int c = 0; c < columns_ && c < static_cast<int>(line.size()); ++c)
                cells_[r][c].glyph = std::string(1, line[c]);
        }
    }
    std::string Text(int row, int columns) const {
        std::string text;
        for (int c = 1; c <= columns; ++c) text += At(c, row).glyph;
        return text;
    }
    // Meant for use before the first Feed: it does not cancel a pending wrap.
    void Place(int column, int row) {
        column_ = column;
        row_ = row;
    }
    void Feed(const std::string& bytes);
    const TermCell& At(int column, int row) const { return cells_[row - 1][column - 1]; }
    TermCell& At(int column, int row) { return cells_[row - 1][column - 1]; }
    int Column() const { return column_; }
    int Row() const { return row_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    bool RegionSet() const { return top_ != 1 || bottom_ != rows_; }
    bool LineDrawing() const { return lineDrawing_; }
    int WholeScreenScrolls() const { return wholeScrolls_; }

  private:
    void Print(const std::string& glyph);
    void LineFeed();
    void ScrollRegion();
    void Sequence(const std::string& parameters, char final);
    void Sgr(const std::string& parameters);

    int columns_, rows_;
    std::vector<std::vector<TermCell>> cells_;
    int column_ = 1, row_ = 1;
    // Set once the last column has been written. The cursor stays there, and the next glyph wraps
    // first.
    bool wrapNext_ = false;
    // First and last row of the scroll region, both included. RegionSet compares them with the
    // full height.
    int top_ = 1, bottom_;
    // Colours and blink for the next glyph; its own glyph stays a blank.
    TermCell pen_;
    bool lineDrawing_ = false;
    int wholeScrolls_ = 0;
};

// Returns void because the ASSERT macros need it. They leave just the function they stand in, so
// after a failure inside Sequence this loop goes on with the following bytes.
void Terminal::Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            // A sequence must lie whole within the bytes of one call, as no partial state is kept
            // between calls.
            ASSERT_LT(i + 1, bytes.size()) << "sequence cut off";
            if (bytes[i + 1] == '(') {
                ASSERT_LT(i + 2, bytes.size());
                ASSERT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B')
                    << "charset " << bytes[i + 2];
                // Set '0' selects line drawing and 'B' returns to ASCII. The choice lasts until
                // the next switch, across flushes too.
                lineDrawing_ = bytes[i + 2] == '0';
                i += 3;
                continue;
            }
            ASSERT_EQ(bytes[i + 1], '[') << "escape at " << i;
            size_t end = i + 2;
            while (end < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[end])) ||
                                          bytes[end] == ';' || bytes[end] == '?'))
                ++end;
            ASSERT_LT(end, bytes.size()) << "sequence cut off";
            // For ESC [3;39H, the scan stops at index 6: the parameters are "3;39", the final byte
            // is H, and reading resumes at index 7.
            Sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
            i = end + 1;
        } else if (b == '\r') {
            column_ = 1, wrapNext_ = false, ++i;
        } else if (b == '\n') {
            LineFeed(), ++i;
        } else if (b == '\b') {
            // Terminals disagree on where a backspace goes while a wrap is pending, so the screen
            // must not send one then.
            ASSERT_FALSE(wrapNext_) << "backspace after the last column";
            if (column_ > 1) --column_;
            ++i;
        } else if (b == '\a') {
            ++i;
        } else {
            ASSERT_GE(b, 0x20) << "control byte " << int(b) << " reached the terminal";
            ASSERT_NE(b, 0x7F) << "DEL reached the terminal";
            // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, else three.
            // Four-byte forms are not expected, since code page 437 needs none.
            size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
            std::string glyph = bytes.substr(i, length);
            // The prefix keeps a line-drawing 'q' from comparing equal to the letter q. Glyph()
            // adds the same one.
            if (lineDrawing_) glyph = "dec:" + glyph;
            Print(glyph);
            i += length;
        }
    }
}

void Terminal::Print(const std::string& glyph) {
    // The delayed wrap: after column 80 of row 5 is filled, the next glyph goes to column 1 of row
    // 6, scrolling first if row 5 is the bottom margin.
    if (wrapNext_) {
        column_ = 1;
        LineFeed();
    }
    TermCell& cell = At(column_, row_);
    // Copying the pen overwrites the glyph and touched as well, so both are set after it.
    cell = pen_;
    cell.glyph = glyph;
    cell.touched = true;
    if (column_ == columns_)
        wrapNext_ = true;
    else
        ++column_;
}

void Terminal::LineFeed() {
    wrapNext_ = false;
    // The column is kept, as for a bare line feed. On the last row but below the region, nothing
    // moves.
    if (row_ == bottom_)
        ScrollRegion();
    else if (row_ < rows_)
        ++row_;
}

// The new row is blank in the current colours, as terminals with
// background-colour erase fill it.
void Terminal::ScrollRegion() {
    // Counted before the shift, and just when the region spans the full height: that is when rows
    // outside the console would move too.
    if (!RegionSet()) ++wholeScrolls_;
    // Row r takes row r + 1, touched flag included, so a shell line keeps its untouched state as
    // it travels up.
    for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
    for (TermCell& cell : cells_[bottom_ - 1]) {
        // Blink is copied along with the colours. The console's own blanks are steady, so a scroll
        // sent with blink still on would show up as a mismatch.
        cell = pen_;
        cell.glyph = " ";
        cell.touched = true;
    }
}

void Terminal::Sequence(const std::string& parameters, char final) {
    std::vector<int> n = test::SequenceNumbers(parameters);
    // A first number of zero means the default, as in the standard. n[0] is read without a size
    // test, so SequenceNumbers has to give at least one number for empty parameters.
    auto first = [&](int otherwise) { return n[0] == 0 ? otherwise : n[0]; };
    switch (final) {
        case 'H':
            ASSERT_LE(n.size(), 2u);
            row_ = first(1);
            column_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
            // A real terminal would clamp this move; failing instead catches rows and columns that
            // the screen should have clipped.
            ASSERT_TRUE(row_ <= rows_ && column_ <= columns_)
                << "move off the terminal: " << parameters;
            wrapNext_ = false;
            break;
        case 'C':
        case 'D':
            // As with the backspace, a relative move from a pending wrap has no dependable
            // starting point.
            ASSERT_FALSE(wrapNext_) << "relative move after the last column";
            column_ += final == 'C' ? first(1) : -first(1);
            ASSERT_TRUE(column_ >= 1 && column_ <= columns_) << "move off the row";
            break;
        case 'J':
            // Only the full erase is accepted. It fills with the pen's colours and leaves the
            // cursor in place, so the attributes in force at that moment matter.
            ASSERT_EQ(n[0], 2);
            for (auto& row : cells_)
                for (TermCell& cell : row)
                    cell = TermCell{" ", pen_.foreground, pen_.background, false, true};
            break;
        case 'r':
            top_ = first(1);
            bottom_ = n.size() > 1 && n[1] > 0 ? n[1] : rows_;
            // A region needs two rows or more. On a one-row terminal even a plain reset of the
            // margins fails here.
            ASSERT_LT(top_, bottom_);
            // Setting the margins also sends the cursor home, so the screen has to position it
            // again afterwards.
            row_ = 1, column_ = 1, wrapNext_ = false;
            break;
        case 'm':
            Sgr(parameters);
            break;
        case 'h':
            // The full text is compared, so showing the cursor is the one mode accepted; hiding it
            // ends in the default case.
            ASSERT_EQ(parameters, "?25");
            break;
        default:
            FAIL() << "sequence " << parameters << final;
    }
}

void Terminal::Sgr(const std::string& parameters) {
    // Codes apply from left to right, so a 0 wipes those before it. There is no case for 39 or 49,
    // which makes 0 the one way back to the terminal's own colours.
    for (int p : test::SequenceNumbers(parameters)) {
        if (p == 0)
            pen_ = TermCell{};
        else if (p == 5 || p == 25)
            pen_.blink = p == 5;
        else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
            pen_.foreground = p;
        else if (p >= 40 && p <= 47)
            pen_.background = p;
        else
            FAIL() << "SGR " << p;
    }
}

// ---- the console side: cells put, and what the terminal must then show

constexpr int kFg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// Written out like kFg above, so the expected colours do not rest on the mapping functions of
// terminal_map.h.
constexpr int kBg[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// PC numbers, used as indexes into kFg and kBg: foreground 0-15, background 0-7.
struct Colours {
    uint8_t foreground, background;
    bool blink = false;
};
// Light grey on black stands for the terminal's own colours until the first clear; Expect makes
// that distinction.
constexpr Colours kFound{7, 0}, kWhiteOnBlue{15, 1}, kWhiteOnBlack{15, 0},
    kBlinkingYellow{14, 1, true};
// Blanks that the console makes itself do not blink.
Colours Steady(Colours colours) {
    return Colours{colours.foreground, colours.background, false};
}

// Takes the glyph from the same mapping functions that terminal_map_test.cpp checks, so a failure
// here points to placement or state more than to the table.
std::string Glyph(uint8_t byte, bool utf8) {
    if (!utf8) {
        AsciiGlyph g = Cp437Ascii(byte);
        return (g.lineDrawing ? "dec:" : "") + std::string(1, g.character);
    }
    uint8_t out[3];
    // The buffer is filled while the arguments are evaluated, in whichever order, and read once
    // the string is built from them.
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(Cp437Utf8(byte, out)));
}

// Drives a TerminalScreen and keeps its own picture of the 80 by 25 console beside it. Each
// drawing call goes to both; Flush passes the bytes to the Terminal, and ExpectShown compares the
// two. A call made straight on Screen() would bypass the picture.
class Console {
  public:
    Console(Terminal& terminal, bool utf8, bool cursorKnown = true)
        : terminal_(terminal), utf8_(utf8), screen_(std::make_unique<TerminalScreen>()) {
        gSent.clear();
        gWrites = 0;
        // A cursor of 0,0 tells the screen that the terminal gave no position.
        StartScreen(*screen_, terminal.Columns(), terminal.Rows(), utf8,
                    cursorKnown ? terminal.Column() : 0, cursorKnown ? terminal.Row() : 0, Collect);
        // Terminal row on which console row 1 stands. It may be zero or negative when the terminal
        // is shorter than 25 rows.
        top_ = screen_->top;
        for (auto& row : expected_)
            for (auto& cell : row) cell.touched = false;
    }
    TerminalScreen& Screen() { return *screen_; }

    void Put(int column, int row, uint8_t glyph, Colours colours) {
        // Lets Write run past column 80 without touching the next row. The row itself is not
        // checked and must be 1-25.
        if (column > kScreenColumns) return;  // the console wraps before
        ScreenPut(*screen_, column, row, glyph, colours.foreground, colours.blink,
                  colours.background);
        expected_[row - 1][column - 1] = Expect(glyph, colours);
    }
    void Write(int column, int row, const std::string& text, Colours colours) {
        for (size_t i = 0; i < text.size(); ++i)
            Put(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), colours);
    }
    void Scroll(Colours colours) {
        ScreenScroll(*screen_, colours.foreground, colours.background);
        // Touched moves along with each cell, so places the console has not drawn remain outside
        // the comparison after a scroll.
        for (int r = 0; r + 1 < kScreenRows; ++r) expected_[r] = expected_[r + 1];
        for (auto& cell : expected_[kScreenRows - 1]) cell = Expect(' ', Steady(colours));
    }
    void Clear(Colours colours) {
        ScreenClear(*screen_, colours.foreground, colours.background);
        // Has to come before the Expect calls below, which read it: from here on 7 on 0 means the
        // explicit colours 37 and 40.
        cleared_ = true;
        // The clear moves the window to the top left of the terminal, wherever it stood before.
        top_ = 1;
        for (auto& row : expected_)
            for (auto& cell : row) cell = Expect(' ', Steady(colours));
    }
    void Cursor(int column, int row) {
        ScreenCursor(*screen_, column, row);
        cursorColumn_ = column, cursorRow_ = row;
    }
    // Flushes and feeds the terminal; the bytes sent by this flush.
    std::string Flush() {
        // gSent keeps growing across flushes, so the old length marks where this one's bytes
        // begin.
        size_t before = gSent.size();
        ScreenFlush(*screen_);
        std::string sent = gSent.substr(before);
        terminal_.Feed(sent);
        return sent;
    }

    // The console's cells on the terminal, and the cursor where it belongs.
    void ExpectShown() const {
        for (int r = 1; r <= kScreenRows; ++r) {
            // With top_ 26, console row 25 is terminal row 50; with top_ 0, console row 1 falls
            // above the screen and is skipped.
            int row = top_ + r - 1;
            if (row < 1 || row > terminal_.Rows()) continue;
            for (int c = 1; c <= kScreenColumns && c <= terminal_.Columns(); ++c) {
                const TermCell& want = expected_[r - 1][c - 1];
                // An undrawn cell still shows whatever the shell left there, which the console
                // does not know.
                if (!want.touched) continue;
                const TermCell& got = terminal_.At(c, row);
                // Stops at the first wrong cell. That ends this method but not the test, hence the
                // ASSERT_NO_FATAL_FAILURE around some calls.
                ASSERT_TRUE(got == want)
                    << "console cell " << c << "," << r << ": got '" << got.glyph << "' "
                    << got.foreground << "/" << got.background << (got.blink ? " blink" : "")
                    << ", want '" << want.glyph << "' " << want.foreground << "/" << want.background
                    << (want.blink ? " blink" : "");
            }
        }
        // Zero means that the test has not placed the cursor yet.
        if (cursorRow_ > 0) {
            EXPECT_EQ(terminal_.Column(), std::min(cursorColumn_, terminal_.Columns()));
            // A cursor outside the visible part rests on the nearest edge: with top_ 0, console
            // row 1 would be terminal row 0 and is shown on row 1.
            EXPECT_EQ(terminal_.Row(), std::clamp(top_ + cursorRow_ - 1, 1, terminal_.Rows()));
        }
        // Shell output after a flush would be confined to the margins or drawn as lines, so both
        // must be back to normal each time.
        EXPECT_FALSE(terminal_.RegionSet()) << "a scroll region was left set";
        EXPECT_FALSE(terminal_.LineDrawing()) << "the line-drawing set was left on";
    }

  private:
    TermCell Expect(uint8_t glyph, Colours colours) const {
        // Both colours must match: before a clear, 7 on 0 gives -1/-1, but 7 on 1 gives 37/44.
        // Blink is passed on in either case.
        bool found = !cleared_ && colours.foreground == kFound.foreground &&
                     colours.background == kFound.background;
        return TermCell{Glyph(glyph, utf8_), found ? -1 : kFg[colours.foreground],
                        found ? -1 : kBg[colours.background], colours.blink, true};
    }

    // Held by reference, so the Terminal has to outlive the Console.
    Terminal& terminal_;
    bool utf8_;
    std::unique_ptr<TerminalScreen> screen_;
    std::array<std::array<TermCell, kScreenColumns>, kScreenRows> expected_;
    bool cleared_ = false;
    int top_;
    int cursorColumn_ = 0, cursorRow_ = 0;
};

// The progress screen's opening: the clear, the box, the banner, a checklist row.
void DrawProgressScreen(Console& console) {
    console.Clear(kWhiteOnBlack);
    console.Cursor(1, 1);
    console.Flush();
    console.Write(1, 1, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF ", kWhiteOnBlue);
    console.Write(1, 2, "\xB3 presents \xB3 ", kWhiteOnBlue);
    console.Write(1, 5, "Zephrandolin v2.1 by Quelbrant", Colours{14, 0});
    console.Write(1, 7, " \xFE  Searching entries in callers log...", kWhiteOnBlue);
    // Later tests rely on this resting place: their expected bytes end with a return to row 10,
    // column 1.
    console.Cursor(1, 10);
    console.Flush();
}

// ---- drawing

TEST(TerminalScreen, NothingIsSentUntilTheConsoleDraws) {
    Terminal terminal(80, 25);
    terminal.Place(1, 12);
    Console console(terminal, true);
    // With 25 rows the window starts at row 1, so the console and the terminal number the rows
    // alike.
    EXPECT_EQ(console.Screen().cursorColumn, 1);
    EXPECT_EQ(console.Screen().cursorRow, 12);
    // Asking for the position the cursor already has must cost no bytes, and no empty write
    // either.
    console.Cursor(1, 12);
    EXPECT_EQ(console.Flush(), "");
    EXPECT_EQ(gWrites, 0);
}

TEST(TerminalScreen, OnlyChangedCellsAreSentAndEachFlushIsOneWrite) {
    Terminal terminal(80, 25);
    Console console(terminal, true);
    DrawProgressScreen(console);
    console.Write(35, 3, "-=- Reading Callers log -=-", kWhiteOnBlack);
    console.Cursor(3, 7);
    int writes = gWrites;
    console.Flush();
    EXPECT_EQ(gWrites, writes + 1);
    console.Write(35, 3, "-=- Sorting last callers -=-", kWhiteOnBlack);
    std::string sent = console.Flush();
    // From the cursor at row 7 to the first cell that differs, then the rest of the word.
    EXPECT_EQ(sent.substr(0, sent.find("Sort")), "\x1B[3;39H");
    EXPECT_EQ(sent.find("-=- S"), std::string::npos) << "unchanged cells sent again";
    console.ExpectShown();
    // Once sent, the cells count as shown; a second flush finds no work.
    EXPECT_EQ(console.Flush(), "");
}

TEST(TerminalScreen, ColoursAreSetOnlyWhenTheyChange) {
    Terminal terminal(80, 25);
    Console console(terminal, true);
    DrawProgressScreen(console);
    console.Put(2, 7, 0xFE, kBlinkingYellow);
    // The last text drawn was white on blue, so background 44 is still in force and only blink and
    // the foreground are sent.
    EXPECT_EQ(console.Flush(), "\x1B[7;2H\x1B[5;93m\xE2\x96\xA0\x1B[10;1H");
    console.Put(2, 7, 0xFE, kWhiteOnBlue);
    // Blink goes off with 25 rather than 0, which would also drop the background and force it to
    // be sent again.
    EXPECT_EQ(console.Flush(), "\x1B[7;2H\x1B[25;97m\xE2\x96\xA0\x1B[10;1H");
    console.Write(1, 11, "Zephrandolin Finished...", Colours{7, 0});
    console.Cursor(1, 12);
    // From row 10 a plain line end reaches row 11, and another one row 12, with no positioning
    // sequence needed.
    EXPECT_EQ(console.Flush(), "\r\n\x1B[37;40mZephrandolin Finished...\r\n");
    console.ExpectShown();
}

TEST(TerminalScreen, ShortMovesUseTheShortestSequence) {
    // Moving six left takes four bytes as ESC [6D, against six for ESC [5;4H. One row down is a
    // line end only if the target is column 1; moves up are absolute.
    const struct {
        int fromColumn, fromRow, toColumn, toRow;
        const char* sent;
    } kCases[] = {
        {10, 5, 1, 5, "\r"},        {10, 5, 9, 5, "\b"},   {10, 5, 15, 5, "\x1B[5C"},
        {10, 5, 4, 5, "\x1B[6D"},   {10, 5, 1, 6, "\r\n"}, {10, 5, 10, 6, "\x1B[6;10H"},
        {10, 5, 1, 4, "\x1B[4;1H"}, {10, 5, 10, 5, ""},
    };
    for (const auto& c : kCases) {
        Terminal terminal(80, 25);
        terminal.Place(c.fromColumn, c.fromRow);
        Console console(terminal, true);
        console.Cursor(c.toColumn, c.toRow);
        EXPECT_EQ(console.Flush(), c.sent)
            << c.fromColumn << "," << c.fromRow << " to " << c.toColumn << "," << c.toRow;
    }
}

TEST(TerminalScreen, AfterTheLastColumnOnlyAnAbsoluteMoveIsTrusted) {
    Terminal terminal(80, 25);
    terminal.Place(1, 5);
    Console console(terminal, true);
    console.Put(80, 5, 'x', kFound);
    console.Cursor(79, 5);
    // ESC [79C goes from column 1 to 80. The step back to 79 would normally be one backspace, but
    // with the wrap pending it is sent as an absolute move.
    EXPECT_EQ(console.Flush(), "\x1B[79C\x1B[0mx\x1B[5;79H");
    console.ExpectShown();
}

TEST(TerminalScreen, EveryByteIsSentAsItsGlyph) {
    for (bool utf8 : {true, false}) {
        Terminal terminal(80, 25);
        Console console(terminal, utf8);
        DrawProgressScreen(console);
        for (int byte = 0; byte < 256; ++byte) {
            console.Put(5, 12, static_cast<uint8_t>(byte), kWhiteOnBlack);
            // Parks the cursor away from the tested cell, so every round has to find its way back
            // to column 5.
            console.Cursor(1, 12);
            console.Flush();  // the terminal stops at any control byte sent raw
            ASSERT_NO_FATAL_FAILURE(console.ExpectShown()) << "byte " << byte;
        }
    }
}

// ---- geometry

TEST(TerminalScreen, TheProgressScreenStandsInTheTopLeftOfABiggerTerminal) {
    Terminal terminal(132, 50);
    terminal.FillWithShellLines();
    // Row 40 puts the window at rows 26-50 before the clear, so this also checks that the clear
    // moves it to the top.
    terminal.Place(1, 40);
    Console console(terminal, true);
    DrawProgressScreen(console);
    for (int i = 0; i < 30; ++i) {  // writing below row 25 scrolls rows 1-25 only
        console.Scroll(kWhiteOnBlack);
        console.Write(1, 25, "scrolled line " + std::to_string(i), kWhiteOnBlack);
        console.Cursor(1, 25);
        console.Flush();
        console.ExpectShown();
    }
    for (int row = 1; row <= 50; ++row)
        for (int column = 1; column <= 132; ++column) {
            const TermCell& cell = terminal.At(column, row);
            // Since the erase fills with the current colours, -1 outside the window shows that the
            // attributes were reset before it was sent.
            bool blank = cell.glyph == " " && cell.foreground == -1 && cell.background == -1;
            ASSERT_TRUE(blank || (row <= 25 && column <= 80))
                << "outside the console at " << column << "," << row;
        }
    // A scroll without margins would have moved rows 26-50 as well.
    EXPECT_EQ(terminal.WholeScreenScrolls(), 0);
}

TEST(TerminalScreen, ASmallerTerminalShowsWhatFits) {
    // In turn too small both ways, one row short, and too narrow only.
    for (auto [columns, rows] : {std::pair{60, 20}, std::pair{80, 24}, std::pair{40, 25}}) {
        Terminal terminal(columns, rows);
        Console console(terminal, true);
        DrawProgressScreen(console);
        console.Write(35, 3, "-=- Creating ANSI & Ascii bulletins -=-", kWhiteOnBlack);
        console.Write(1, 25, "bottom row", kWhiteOnBlack);
        // Brings "bottom row" up to console row 24. On the 24-row terminal it was out of sight
        // until now, so it has to be drawn, not merely scrolled.
        console.Scroll(kWhiteOnBlack);
        console.Cursor(3, 7);
        console.Flush();
        console.ExpectShown();
    }
}

TEST(TerminalScreen, TheWindowBeforeTheClearHoldsTheCursorWhereTheShellLeftIt) {
    // The window stays at row 1 if the cursor is within the first 25 of enough rows. Further down
    // it starts at the cursor's row, or higher if 25 rows would not fit: 100 rows with the cursor
    // at 30 give 30, 50 rows with it at 40 give 26. Short terminals line up the bottoms: 10 - 25 +
    // 1 = -14.
    const struct {
        int rows, cursorRow, top;
    } kCases[] = {
        {25, 1, 1},   {25, 25, 1},   {50, 10, 1}, {50, 25, 1}, {50, 40, 26},
        {50, 50, 26}, {100, 30, 30}, {24, 24, 0}, {24, 1, 0},  {10, 3, -14},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FoundWindowTop(c.cursorRow, c.rows), c.top)
            << c.rows << " rows, cursor at " << c.cursorRow;
}

// The halts: written at the cursor among the shell's lines, in the
// terminal's own colours, scrolling the whole terminal at its bottom.
TEST(TerminalScreen, HaltsWriteAtTheShellsCursorAndScrollItsLines) {
    for (auto [rows, cursorRow] : {std::pair{25, 25}, std::pair{25, 6}, std::pair{24, 24},
                                   std::pair{50, 50}, std::pair{50, 30}}) {
        Terminal terminal(80, rows);
        terminal.FillWithShellLines();
        terminal.Place(1, cursorRow);
        Console console(terminal, true);
        int row = console.Screen().cursorRow;
        std::string message = "ZEPHR.CFG not found... Zephrandolin v2.1 HALTED";
        for (int line = 0; line < 2; ++line) {
            // Acts as the console's line end does: scroll on row 25, otherwise go down one. The
            // first pass ends the shell's line, the second ends the message.
            if (row == kScreenRows)
                console.Scroll(kFound);
            else
                ++row;
            if (line == 0) console.Write(1, row, message, kFound);
        }
        console.Cursor(1, row);
        console.Flush();
        console.ExpectShown();
        // The shell's lines above the message moved with it, untouched.
        int shift = cursorRow + 2 > rows ? cursorRow + 2 - rows : 0;
        int messageRow = cursorRow + 1 - shift;
        for (int r = 1; r < messageRow - 1; ++r) {
            std::string line = Terminal::ShellLine(r + shift);
            EXPECT_EQ(terminal.Text(r, static_cast<int>(line.size())), line)
                << rows << " rows, cursor at " << cursorRow << ", row " << r;
        }
        EXPECT_FALSE(terminal.At(1, messageRow - 1).touched) << "the line end wrote nothing";
        EXPECT_EQ(terminal.At(1, messageRow).glyph, "Z");
        // No clear has been made, so 7 on 0 must appear as the terminal's own colour.
        EXPECT_EQ(terminal.At(1, messageRow).foreground, -1);
        EXPECT_EQ(terminal.Row(), messageRow + 1);
    }
}

TEST(TerminalScreen, WithNoAnswerTheCursorIsTakenAtTheBottomLeft) {
    Terminal terminal(80, 30);
    terminal.Place(20, 7);  // where it really is; the screen does not know
    Console console(terminal, true, false);
    EXPECT_EQ(console.Screen().cursorColumn, 1);
    // Row 25 of the console is terminal row 30 here, as the window covers rows 6-30.
    EXPECT_EQ(console.Screen().cursorRow, 25);
    console.Cursor(1, 25);
    // The screen already counts the cursor as being there, yet must send the move, because the
    // position was assumed. A known position would cost nothing.
    EXPECT_EQ(console.Flush(), "\x1B[30;1H");
}

// Random work on random terminals, checked after every flush.
TEST(TerminalScreen, RandomWorkAlwaysShowsTheConsole) {
    // The fixed seed repeats the same engine output in each run. The distribution, and the order
    // in which arguments such as the two sizes below are drawn, may differ between compilers and
    // libraries.
    std::mt19937 random(1995);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 100; ++round) {
        // Sizes run from a single cell to larger than the console both ways, which covers
        // clipping, negative window tops and scroll regions.
        Terminal terminal(pick(1, 140), pick(1, 60));
        terminal.FillWithShellLines();
        terminal.Place(pick(1, terminal.Columns()), pick(1, terminal.Rows()));
        // Rounds 0, 3, 6 and so on use the ASCII and line-drawing output.
        bool utf8 = round % 3 != 0;
        Console console(terminal, utf8);
        for (int step = 0; step < 80; ++step) {
            Colours colours{static_cast<uint8_t>(pick(0, 15)), static_cast<uint8_t>(pick(0, 7)),
                            pick(0, 5) == 0};
            // Makes the pair with a double meaning frequent; picked at random, 7 on 0 would come
            // up once in 128.
            if (pick(0, 3) == 0) colours = kFound;
            switch (pick(0, 9)) {
                case 0:
                    console.Scroll(colours);
                    break;
                case 1:
                    // One step in fifty on average, so many rounds work for long stretches in the
                    // shell's window before a clear moves it.
                    if (pick(0, 4) == 0) console.Clear(colours);
                    break;
                case 2:
                    console.Cursor(pick(1, 80), pick(1, 25));
                    break;
                default:
                    for (int n = pick(1, 90); n > 0; --n)
                        console.Put(pick(1, 80), pick(1, 25), static_cast<uint8_t>(pick(0, 255)),
                                    colours);
            }
            // Two steps in three leave their changes pending, so scrolls, clears and writes pile
            // up and must still come out right in one flush.
            if (pick(0, 2) == 0) {
                console.Flush();
                ASSERT_NO_FATAL_FAILURE(console.ExpectShown())
                    << "round " << round << ", step " << step;
            }
        }
    }
}

TEST(TerminalScreen, CloseResetsTheAttributesAndShowsTheCursor) {
    Terminal terminal(80, 25);
    Console console(terminal, false);
    DrawProgressScreen(console);
    // Leaves blink and colours in force, so that there is something to reset at the close.
    console.Put(2, 7, 0xFE, kBlinkingYellow);
    console.Flush();
    size_t before = gSent.size();
    ScreenClose(console.Screen());
    // Sent without a further flush. The screen is not erased and the cursor does not move, so the
    // console's last picture stays for the shell to go on below.
    EXPECT_EQ(gSent.substr(before), "\x1B[0m\x1B[?25h");
}

}  // namespace
}  // namespace zephr::platform
