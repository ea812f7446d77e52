#include "console/progress.h"

#include "console/console.h"

namespace zephr {

namespace {

constexpr int kStatusColumn = 35;
constexpr int kStatusRow = 3;
constexpr int kMarkColumn = 2;

// A line of the title box: left corner, 22 rules, right corner and a blank.
ShortText BoxRule(uint8_t left, uint8_t right) {
    return ShortText::Repeat(left, 1) + ShortText::Repeat(glyph::kHorizontal, 22) +
           ShortText::Repeat(right, 1) + " ";
}

}  // namespace

void DrawProgressScreen() {
    SetBackground(colour::kBlack);
    ClearScreen();
    SetForeground(colour::kWhite);
    SetBackground(colour::kBlue);
    ConsoleWriteLine(BoxRule(glyph::kTopLeft, glyph::kTopRight));
    ConsoleWriteLine("\xB3 Quintel BBS presents \xB3 ");
    ConsoleWriteLine(BoxRule(glyph::kBottomLeft, glyph::kBottomRight));
    ConsoleWriteLine();
    SetBackground(colour::kBlack);
    SetForeground(colour::kYellow);
    ConsoleWriteLine(ZEPHR_PROGRAM_TITLE " by Quelbrant");
    SetForeground(colour::kLightGrey);
    ConsoleWriteLine();
    SetForeground(colour::kWhite);
    SetBackground(colour::kBlue);
    ConsoleWriteLine(" \xFE  Searching entries in callers log...");
    ConsoleWriteLine(" \xFE  Sorting callers...                 ");
    ConsoleWriteLine(" \xFE  Creating bulletins...              ");
}

void StatusLine(const ShortText& message) {
    int column = CursorColumn();
    int row = CursorRow();
    SetForeground(colour::kWhite);
    SetBackground(colour::kBlack);
    MoveCursor(kStatusColumn, kStatusRow);
    ConsoleWriteLine(ShortText("-=- ") + message + " -=-" + ShortText::Repeat(' ', 23));
    MoveCursor(column, row);
    SetBackground(colour::kBlue);
}

void ProgressMark(int row, int colour) {
    SetForeground(colour);
    MoveCursor(kMarkColumn, row);
    ConsoleWriteChar(glyph::kSquare);
}

void StepRunning(int row) { ProgressMark(row, colour::kBlinkingYellow); }
void StepDone(int row) { ProgressMark(row, colour::kWhite); }

}  // namespace zephr
