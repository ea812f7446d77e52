// The progress screen of a run: a title, a checklist of three steps with a
// square mark each, and the status line on row 3 that says what is going on.
#pragma once

#include "core/short_text.h"

namespace zephr {

// The checklist's rows.
inline constexpr int kLogStepRow = 7;
inline constexpr int kSelectionStepRow = 8;
inline constexpr int kBulletinStepRow = 9;

// Clears the screen and draws the title and the checklist, marks unlit.
void DrawProgressScreen();

// "-=- message -=-" and 23 blanks, white on black, from column 35 of row 3;
// the cursor goes back and the colours are left white on blue.
void StatusLine(const ShortText& message);
// Redraws the mark of checklist row 7, 8 or 9 in the colour given.
void ProgressMark(int row, int colour);
// The step of this row is under way (a blinking yellow mark), or done (white).
void StepRunning(int row);
void StepDone(int row);

}  // namespace zephr
