// Code page 437, the board's character set, and UTF-8, the one editors on
// Linux and Windows save: the one table between them.
#pragma once

#include <stdint.h>

#include "core/short_text.h"

namespace zephr {

// The Unicode character of a code page 437 byte: below 128 ASCII, the upper
// half letters, box pieces and symbols.
uint16_t Cp437CodePoint(uint8_t byte);
// The byte of a Unicode character in code page 437; false where it has none.
bool Cp437ByteOf(uint32_t codePoint, uint8_t& byte);

// The UTF-8 character that starts at bytes[0], count bytes at most: its
// code point and its length, 1 to 4; length 0 where the bytes are no
// well-formed UTF-8 character.
struct Utf8Character {
    uint32_t codePoint;
    int length;
};
Utf8Character Utf8CharacterAt(const uint8_t* bytes, int count);

// A text of UTF-8 in code page 437: '?' for a character that has no glyph
// there and for each byte that is no UTF-8.
ShortText Cp437FromUtf8(const ShortText& text);
// Whether the text reads as UTF-8 and holds a character above 127.
bool LooksLikeUtf8(const ShortText& text);

}  // namespace zephr
