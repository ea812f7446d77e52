// The program's names for the bytes, glyphs, colours and words it writes in
// many places: each stands here once.
#pragma once

#include <stdint.h>

#include "platform/terminal.h"

namespace zephr {

// Text file bytes: lines end at CR (an LF right after it belongs to the
// line end); a file read as text ends at its first Ctrl-Z.
inline constexpr uint8_t kCr = 13;
inline constexpr uint8_t kLf = 10;
inline constexpr uint8_t kEndMark = 26;
#define ZEPHR_ESC "\x1B"

// The text screen.
inline constexpr int kScreenColumns = platform::kScreenColumns;
inline constexpr int kScreenRows = platform::kScreenRows;

// Code page 437 box glyphs and the square mark.
namespace glyph {
inline constexpr uint8_t kVertical = 0xB3;
inline constexpr uint8_t kHorizontal = 0xC4;
inline constexpr uint8_t kTopLeft = 0xDA;
inline constexpr uint8_t kTopRight = 0xBF;
inline constexpr uint8_t kBottomLeft = 0xC0;
inline constexpr uint8_t kBottomRight = 0xD9;
inline constexpr uint8_t kTeeDown = 0xC2;
inline constexpr uint8_t kTeeUp = 0xC1;
inline constexpr uint8_t kTeeRight = 0xC3;
inline constexpr uint8_t kTeeLeft = 0xB4;
inline constexpr uint8_t kCross = 0xC5;
inline constexpr uint8_t kSquare = 0xFE;
}  // namespace glyph

// PC colours as the console takes them: 0-15 plain, 16 and up blinking.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kLightGrey = 7;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
inline constexpr int kBlinking = 128;
inline constexpr int kBlinkingYellow = kBlinking + kYellow;
}  // namespace colour

// How the program names itself on the screen, in the bulletins and in the notices.
#define ZEPHR_PROGRAM_TITLE "Zephrandolin v2.1"

}  // namespace zephr
