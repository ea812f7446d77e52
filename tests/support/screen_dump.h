// The reading side of the screen dump the program writes at its end when
// ZEPHR_SCREEN_DUMP names a file (console/console.cpp): one line with
// cursor and colours, 25 lines of 80 glyph bytes, 25 lines of 80 attribute
// bytes in hex.
#pragma once

#include <string>

namespace zephr::test {

// Line `row` (1-25) of the screen dump: 80 glyph bytes.
std::string ScreenRow(const std::string& screen, int row);
// The PC attribute byte (blink, background, foreground) of one cell.
int ScreenAttribute(const std::string& screen, int column, int row);
// "cursor C R colours F B" line of the dump.
std::string ScreenHead(const std::string& screen);

}  // namespace zephr::test
