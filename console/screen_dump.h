// For the tests: the final screen in a file, when ZEPHR_SCREEN_DUMP names one.
#pragma once

namespace zephr {

// One line with cursor and colours, 25 lines of glyph bytes, 25 lines of
// PC attribute bytes in hex (blink, background, foreground). Runs at the
// end of the process; without the setting it does nothing.
void DumpScreenForTests();

}  // namespace zephr
