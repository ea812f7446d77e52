// How the PC text screen is spelled for a terminal or console: the palette, the
// code-page-437 glyphs, the locale's character set and the terminal's answer
// to a cursor query. No system calls here, so all of it is tested as tables.
#pragma once

#include <stdint.h>

namespace zephr::platform {

// The SGR parameter of a PC foreground 0-15 (30-37, the bright half 90-97)
// and of a PC background 0-7 (40-47). The PC numbers blue 1 and red 4; ANSI
// the other way round.
int ForegroundSgr(uint8_t pc);
int BackgroundSgr(uint8_t pc);

// The glyph of a code-page-437 byte in UTF-8: 1 to 3 bytes into `out`, the
// count returned. Every byte has a printable glyph, 0-31 and 127 included
// (0 shows as a blank), so no byte ever reaches the terminal as a control.
int Cp437Utf8(uint8_t byte, uint8_t out[3]);
// The same glyph as one UTF-16 code unit (all of them lie in the BMP).
char16_t Cp437CodePoint(uint8_t byte);

// The glyph for a terminal that is not UTF-8: printable ASCII as it is, box
// pieces and a few symbols from the DEC line-drawing set (which nearly every
// terminal has), accented letters without their accents, '?' for the rest.
struct AsciiGlyph {
    char character;
    bool lineDrawing;  // the character is to be shown from the DEC set
};
AsciiGlyph Cp437Ascii(uint8_t byte);

// True when the locale's character set is UTF-8: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty decides; none means "C".
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// Finds the answer ESC "[" row ";" column "R" in bytes read from the
// terminal; other bytes around it (keys typed ahead) are passed over.
bool ParseCursorReport(const uint8_t* bytes, int count, int& row, int& column);

}  // namespace zephr::platform
