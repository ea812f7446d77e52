#include "console/progress.h"

#include "console/console.h"

namespace zephr {

namespace {

constexpr int kStatusColumn = 35;
constexpr int kStatusRow = 3;
constexpr int kMarkColumn = 2;

ShortText Glyph(uint8_t byte) {
    return ShortText::Repeat(byte, 1);
}

// A line of the title box: left corner, 22 rules, right corner and a blank.
ShortText BoxRule(uint8_t left, uint8_t right) {
    return Glyph(left) + ShortText::Repeat(glyph::kHorizontal, 22) + Glyph(right) + " ";
}

// A checklist line: the unlit mark in column 2, then the step's words.
ShortText Step(const char* words) {
    return ShortText(" ") + Glyph(glyph::kSquare) + words;
}

}  // namespace

void DrawProgressScreen() {
    SetBackground(colour::kBlack);
    ClearScreen();
    SetForeground(colour::kWhite);
    SetBackground(colour::kBlue);
    ConsoleWriteLine(BoxRule(glyph::kTopLeft, glyph::kTopRight));
    ConsoleWriteLine(Glyph(glyph::kVertical) + " Quintel BBS presents " + Glyph(glyph::kVertical) +
                     " ");
    ConsoleWriteLine(BoxRule(glyph::kBottomLeft, glyph::kBottomRight));
    ConsoleWriteLine();
    SetBackground(colour::kBlack);
    SetForeground(colour::kYellow);
    ConsoleWriteLine(ZEPHR_PROGRAM_TITLE " by Quelbrant");
    SetForeground(colour::kLightGrey);
    ConsoleWriteLine();
    SetForeground(colour::kWhite);
    SetBackground(colour::kBlue);
    // Six lines stand above, which puts this one on row 7. The trailing blanks in the next two
    // give the blue bars one right edge.
    ConsoleWriteLine(Step("  Searching entries in callers log..."));
    ConsoleWriteLine(Step("  Sorting callers...                 "));
    ConsoleWriteLine(Step("  Creating bulletins...              "));
}

void StatusLine(const ShortText& message) {
    int column = CursorColumn();
    int row = CursorRow();
    SetForeground(colour::kWhite);
    SetBackground(colour::kBlack);
    MoveCursor(kStatusColumn, kStatusRow);
    // A caller's name among the words is shown, never obeyed: a line feed
    // or a backspace in it would move the cursor over the screen.
    ConsoleWriteLine(ShortText("-=- ") + ShownText(message) + " -=-" + ShortText::Repeat(' ', 23));
    MoveCursor(column, row);
    SetBackground(colour::kBlue);
}

void ProgressMark(int row, int colour) {
    SetForeground(colour);
    MoveCursor(kMarkColumn, row);
    ConsoleWriteChar(glyph::kSquare);
}

void StepRunning(int row) {
    ProgressMark(row, colour::kBlinkingYellow);
}
void StepDone(int row) {
    ProgressMark(row, colour::kWhite);
}

}  // namespace zephr
